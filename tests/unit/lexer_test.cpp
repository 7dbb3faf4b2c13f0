/*
 * Checks how the text of a statement becomes tokens, from the class and value of a single word to
 * the cursor and the keyword searches that run over the finished records. Tests that need a whole
 * statement pass it to statement(), then read the shared tokenizer by token number, counted from
 * 1; the literal and name rules are also called directly with one word. Errors arrive as
 * FatalError with their report gathered in consoleText, which is cleared wherever an earlier
 * report could be taken for the one expected.
 */
#include "support.h"

#include "symbols/vocabulary.h"
#include "symbols/entities.h"
#include "symtest/symbol_table.h"

namespace sbc {
namespace {

using LexerTest = CompilerTest;

// A word that is no literal gives TYPE_NONE instead of an error. Hexadecimal needs a capital H,
// capital digits and at least one digit, while a closing quote makes a string even of a word that
// starts with digits, and a lone quote counts as one too.
TEST_F(LexerTest, LiteralKinds) {
    const std::pair<const char*, TypeId> cases[] = {
        {"0", TYPE_INTEGER},   {"123", TYPE_INTEGER}, {"&H1F", TYPE_INTEGER}, {"&HFFFFFFFF", TYPE_INTEGER},
        {"\"AB\"", TYPE_STRING}, {"\"", TYPE_STRING},  {"12\"A\"", TYPE_STRING}, {"&H", TYPE_NONE},
        {"1E5", TYPE_NONE},            {"12AB", TYPE_NONE},           {"&H1g", TYPE_NONE},            {"&h1F", TYPE_NONE},
        {"A1", TYPE_NONE},             {".", TYPE_NONE},
    };
    for (auto [word, kind] : cases) EXPECT_EQ(literalKind(word), kind) << word;
}

// Hexadecimal digits fill the 32 bits as they stand, so &H80000000 is INT32_MIN and &HFFFFFFFF is
// -1, but &HFFFF stays 65535 because no sign is taken from bit 15. Leading zeros do not count
// towards the size: &H000000001 has nine digits and is still 1.
TEST_F(LexerTest, LiteralValuesAre32BitPatterns) {
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 0},           {"2147483647", 2147483647}, {"&H1F", 31},          {"&HFFFF", 65535},
        {"&H7FFFFFFF", 2147483647}, {"&H80000000", INT32_MIN}, {"&HFFFFFFFF", -1}, {"&H000000001", 1},
        {"\"TEXT\"", 0},
    };
    for (auto [word, value] : cases) EXPECT_EQ(literalValue(word), value) << word;
}

TEST_F(LexerTest, LiteralsTooLargeForThirtyTwoBits) {
    statement("X = 1");
    // The limits differ by notation: a decimal fails from 2147483648 on, one past the largest
    // signed value, and a hexadecimal only from &H100000000 on, the first that needs a 33rd bit.
    for (const char* word : {"2147483648", "99999999999999999999", "&H100000000"}) {
        consoleText.clear();
        EXPECT_THROW(literalValue(word), FatalError) << word;
        EXPECT_NE(consoleText.find(std::string(word) + " : number too large\n"), std::string::npos);
    }
}

// The tokenizer reads a word that starts with a digit as a number in one
// pass of its own; it must classify every such word as literalKind and
// literalValue do, and fail on the same ones.
TEST_F(LexerTest, WordsThatStartWithADigit) {
    struct Case {
        const char* text;      // the statement; its third token is the word
        bool extended;         // in the extended dialect
        SymbolClass tokenClass;
        TypeId typeId;
        int32_t value;
    };
    // Only the extended dialect tells the two whole-number types apart, and by value, not by
    // digits: 32768 becomes TYPE_LONG, 0032767 stays TYPE_INTEGER, and 40000 in the other dialect
    // is TYPE_INTEGER as well.
    const Case cases[] = {
        {"X = 0", false, CLASS_LITERAL, TYPE_INTEGER, 0},
        {"X=12+3", false, CLASS_LITERAL, TYPE_INTEGER, 12},
        {"X = 2147483647", false, CLASS_LITERAL, TYPE_INTEGER, 2147483647},
        {"X = 40000", false, CLASS_LITERAL, TYPE_INTEGER, 40000},
        {"X = 32767", true, CLASS_LITERAL, TYPE_INTEGER, 32767},
        {"X = 32768", true, CLASS_LITERAL, TYPE_LONG, 32768},
        {"X = 0032767", true, CLASS_LITERAL, TYPE_INTEGER, 32767},
        {"X = 12\"A\"", false, CLASS_LITERAL, TYPE_STRING, 0},
        {"X = 12AB", false, CLASS_UNKNOWN, TYPE_NONE, 0},
        // Too large for a number, but no number: no error.
        {"X = 99999999999X", false, CLASS_UNKNOWN, TYPE_NONE, 0},
    };
    for (const Case& c : cases) {
        // The dialect must be set before the statement is read, since the tokenizer picks the type
        // of a number while reading it.
        vocabulary.extended = c.extended;
        statement(c.text);
        const StatementToken& word = tokenAt(TokenNumber{3});
        EXPECT_EQ(word.tokenClass, c.tokenClass) << c.text;
        EXPECT_EQ(word.typeId, c.typeId) << c.text;
        EXPECT_EQ(word.value, c.value) << c.text;
    }
    vocabulary.extended = false;
    for (const char* number : {"2147483648", "99999999999999999999999"}) {
        consoleText.clear();
        EXPECT_THROW(statement(std::string("X = ") + number + " + 1"), FatalError) << number;
        EXPECT_NE(consoleText.find(std::string(number) + " : number too large\n"), std::string::npos) << number;
    }
}

TEST_F(LexerTest, NameRules) {
    // The error report quotes the current statement, so this text turns up in each message
    // expected below.
    statement("DIM X AS INTEGER");
    // The last of these names has 40 characters, the longest allowed; the row of 41 letters below
    // is the first that is too long.
    for (const char* good : {"_X1", "A", "X_Y", "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ"}) {
        EXPECT_NO_THROW(validateName(good)) << good;
    }
    // Some names show which rule is checked first: "$1_" breaks the rules for both the first and
    // the last character, and only the first is reported. "_" may start a name, so it fails as the
    // last character instead.
    const std::pair<std::string, std::string> bad[] = {
        {"1X", "Illegal symbol name: 1X. 1 is an illegal first character for a name."},
        {"A$B", "Illegal symbol name: A$B $ is an illegal character for a name."},
        {"X_", "Illegal symbol name: X_. Underscores are not allowed as the last character of identifiers."},
        {"_", "Illegal symbol name: _. Underscores are not allowed as the last character of identifiers."},
        {std::string(41, 'A'), "Illegal symbol name: " + std::string(41, 'A') + ". Name is too long."},
        {"$1_", "Illegal symbol name: $1_. $ is an illegal first character for a name."},
    };
    for (const auto& [name, message] : bad) {
        consoleText.clear();
        EXPECT_THROW(validateName(name), FatalError) << name;
        EXPECT_EQ(consoleText, "Error in file TST.BAS at line 0 .\nDIM X AS INTEGER\n" + message + "\n");
    }
}

TEST_F(LexerTest, DelimitersSplitWords) {
    statement("A=B+1");
    ASSERT_EQ(tokenizer.count, 5);
    EXPECT_EQ(tokenText(TokenNumber{1}), "A");
    EXPECT_EQ(tokenText(TokenNumber{2}), "=");
    EXPECT_EQ(tokenAt(TokenNumber{2}).tokenClass, CLASS_OPERATOR);
    EXPECT_EQ(tokenAt(TokenNumber{5}).tokenClass, CLASS_LITERAL);
    EXPECT_EQ(tokenAt(TokenNumber{5}).value, 1);
    statement("IF X<=3.14 THEN");
    // Neither "<=" nor "3.14" is joined here: the operator gives two tokens and the number three,
    // which makes eight in all.
    const char* words[] = {"IF", "X", "<", "=", "3", ".", "14", "THEN"};
    ASSERT_EQ(tokenizer.count, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(tokenText(stepIndex(FIRST_TOKEN, i)), words[i]);
    EXPECT_EQ(tokenAt(TokenNumber{6}).tokenClass, CLASS_UNKNOWN);
    EXPECT_EQ(tokenAt(TokenNumber{9}).tokenClass, CLASS_NONE);  // past the end reads as zero
    // Quotes do not protect a blank at this level: the string splits into two words, each a lone
    // quote, and both are typed as strings.
    statement("S = \" \"");
    ASSERT_EQ(tokenizer.count, 4);
    EXPECT_EQ(tokenAt(TokenNumber{3}).typeId, TYPE_STRING);
    EXPECT_EQ(tokenAt(TokenNumber{4}).typeId, TYPE_STRING);
}

// The tokenizer hashes a word as it reads it; a long name whose sum wraps
// past 16 bits, and words parted by several blanks, must still find their
// symbols.
TEST_F(LexerTest, WordsFindTheirSymbolsWhateverTheirLength) {
    const std::string names[] = {"Q", std::string(27, 'Z'), std::string(40, 'Z'), std::string(40, '\xff')};
    for (int16_t i = 0; i < 4; ++i) insertSymbol(names[i], 0, CLASS_KEYWORD, static_cast<int16_t>(90 + i));
    statement("Q " + names[1] + "   " + names[2] + "(" + names[3] + "    ");
    ASSERT_EQ(tokenizer.count, 5);
    // The 18 is the id of the "(" that stands between the third and fourth names.
    const int16_t ids[] = {90, 91, 92, 18, 93};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tokenAt(stepIndex(FIRST_TOKEN, i)).tokenClass, CLASS_KEYWORD) << i;
        EXPECT_EQ(tokenAt(stepIndex(FIRST_TOKEN, i)).id, ids[i]) << i;
    }
}

TEST_F(LexerTest, StatementOfTwoHundredTokensFitsAndOneMoreDoesNot) {
    std::string text = "X";
    // One word and 199 operators make exactly 200 tokens.
    for (int i = 1; i < 200; ++i) text += " +";
    EXPECT_NO_THROW(statement(text));
    EXPECT_EQ(tokenizer.count, 200);
    EXPECT_THROW(statement(text + " +"), FatalError);
    EXPECT_NE(consoleText.find("Statement too complex: more than 200 tokens.\n"), std::string::npos);
}

// A statement clears only the records an earlier one left past its own
// last token, also after a statement that was reported part way through.
TEST_F(LexerTest, RecordsPastTheLastTokenReadAsZero) {
    const auto restAreZero = [] {
        for (size_t i = static_cast<size_t>(tokenizer.count) + 1; i < tokenizer.tokens.size(); ++i) {
            const StatementToken& t = tokenizer.tokens[i];
            if (t.tokenClass != CLASS_NONE || t.id != 0 || t.typeId != TYPE_NONE || t.value != 0 ||
                t.textPosition != 0 || t.textLength != 0 || t.symbolSlot != SymbolSlot{}) {
                return false;
            }
        }
        return true;
    };
    std::string many = "X";
    // One word and 89 pairs make 179 tokens, far more than the short statements that follow will
    // overwrite.
    for (int i = 1; i < 90; ++i) many += " + 7";
    statement(many);
    statement("X = 1");
    EXPECT_TRUE(restAreZero());
    // The number that is too large is the 181st token, so the error comes after 180 records have
    // been filled, and the next statement has to clear those too.
    EXPECT_THROW(statement(many + " + 99999999999"), FatalError);
    statement("X");
    EXPECT_EQ(tokenizer.count, 1);
    EXPECT_TRUE(restAreZero());
    statement("X = (1)");
    // Records changed after the tokenizer has finished must be cleared by the next statement as
    // well.
    encloseTokens(TokenNumber{3});
    statement("X");
    EXPECT_TRUE(restAreZero());
}

TEST_F(LexerTest, CursorMessages) {
    statement("END X");
    advanceToken();
    EXPECT_THROW(expectToken(KEYWORD_SELECT), FatalError);
    EXPECT_NE(consoleText.find("\nExpected:  of class 2 and id 26\n"), std::string::npos);

    statement("X");
    // The statement has one token, so a single step puts the cursor at position 2, past the end.
    // There acceptToken declines without moving and expectEnd passes, while expectMore and
    // expectToken report an error.
    advanceToken();
    EXPECT_TRUE(cursor.atEnd);
    EXPECT_FALSE(acceptToken(KEYWORD_THEN));
    EXPECT_EQ(cursor.position, TokenNumber{2});
    EXPECT_NO_THROW(expectEnd());
    consoleText.clear();
    EXPECT_THROW(expectMore(), FatalError);
    EXPECT_NE(consoleText.find("\nUnexpected end of statement\n"), std::string::npos);
    consoleText.clear();
    EXPECT_THROW(expectToken(KEYWORD_THEN), FatalError);
    EXPECT_NE(consoleText.find("\nExpected:  of class 2 and id 8\n"), std::string::npos);
}

// The three ways of passing parentheses, each where it differs from the
// others: a keyword inside parentheses, and a ")" that closes none.
TEST_F(LexerTest, KeywordSearchesByParentheses) {
    struct Case {
        const char* text;    // the statement
        KeywordId keyword;   // what is searched for
        int16_t from;        // the first token searched
        KeywordScan scan;    // how parentheses are passed
        int16_t found;       // the token found, 0 for none
    };
    // Tokens count from 1 with each parenthesis as one, so in the first text the commas are tokens
    // 2, 5 and 8. From token 3, the "(", only the any-depth scan stops at the inner comma 5. In
    // the second text the outside scan passes comma 3 at depth -1, returns to 0 at the "(" and so
    // finds comma 6, while the group-end scan answers with the unmatched ")" itself, token 2. A
    // start past the last token finds nothing and gives 0.
    const Case cases[] = {
        {"A , ( B , C ) , D", KEYWORD_COMMA, 1, SCAN_ANY_DEPTH, 2},
        {"A , ( B , C ) , D", KEYWORD_COMMA, 3, SCAN_ANY_DEPTH, 5},
        {"A , ( B , C ) , D", KEYWORD_COMMA, 3, SCAN_OUTSIDE_PARENTHESES, 8},
        {"A , ( B , C ) , D", KEYWORD_COMMA, 3, SCAN_TO_GROUP_END, 8},
        // A ")" that closes none: counted below 0, made up for by the "(".
        {"B ) , C ( , ) , D", KEYWORD_COMMA, 1, SCAN_ANY_DEPTH, 3},
        {"B ) , C ( , ) , D", KEYWORD_COMMA, 1, SCAN_OUTSIDE_PARENTHESES, 6},
        {"B ) , C ( , ) , D", KEYWORD_COMMA, 1, SCAN_TO_GROUP_END, 2},
        {"1 TO ( 2 TO 3 )", KEYWORD_TO, 3, SCAN_ANY_DEPTH, 5},
        {"1 TO ( 2 TO 3 )", KEYWORD_TO, 3, SCAN_OUTSIDE_PARENTHESES, 0},
        {"1 TO ( 2 TO 3 )", KEYWORD_TO, 3, SCAN_TO_GROUP_END, 0},
        {"A , B", KEYWORD_COMMA, 3, SCAN_ANY_DEPTH, 0},
        {"A , B", KEYWORD_COMMA, 4, SCAN_TO_GROUP_END, 0},
    };
    for (const Case& c : cases) {
        statement(c.text);
        EXPECT_EQ(raw(findKeyword(c.keyword, TokenNumber{c.from}, c.scan)), c.found)
            << c.text << " from " << c.from << " by scan " << static_cast<int>(c.scan);
    }
}

}  // namespace
}  // namespace sbc
