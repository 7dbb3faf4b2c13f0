// The statement tokenizer: splits the current statement into words and
// classifies each one through the symbol table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "symbols/vocabulary_ids.h"
#include "symtest/symbol_table.h"

namespace sbc {

constexpr int16_t MAX_TOKENS = 200;
constexpr std::string_view DELIMITERS = "+-*/()=><,. ";

struct StatementToken {
    SymbolClass tokenClass = CLASS_NONE;  // what the word stands for
    int16_t id = 0;                       // vocabulary id or entity index, by class
    TypeId typeId = TYPE_NONE;            // type of the value, for names and literals
    int32_t value = 0;                    // a literal's value (also a named number's)
    int32_t textPosition = 0;             // where the word starts in sourcePosition.currentStatement, from 1
    int32_t textLength = 0;               // characters of the word
    SymbolSlot symbolSlot{};              // the word's symbol, slot 0 when it has none
};

// Room beyond the last token a statement may have: one record that reads as
// zero, and the pair of parentheses encloseTokens may add.
constexpr int16_t TOKEN_RESERVE = 4;

struct TokenizerState {
    // Tokens 1 to count; every record after the last token reads as zero.
    std::array<StatementToken, MAX_TOKENS + TOKEN_RESERVE> tokens{};
    int16_t count = 0;  // tokens in the current statement
    // Records 1 to this one may hold a token, of this statement or an
    // earlier one, and every later record is zero: tokenizing a statement
    // clears only the records its own tokens left over. While a statement
    // is tokenized it stands at the highest record a statement can use.
    int16_t usedRecords = 0;
    // The classification of each delimiter character that names a keyword
    // or an operator, by character code, once it has been looked up; class
    // none until then.
    std::array<StatementToken, 256> delimiters{};
};
// Part of the compilation state (driver/compilation.h).
extern TokenizerState& tokenizer;

void tokenizeStatement();
// Classifies `word` as seen from scope `scope`: fills in every field of
// `token` but the place of its text (textPosition, textLength).
void classifyWord(std::string_view word, int16_t scope, StatementToken& token);
// The same for a word whose key (nameKey) is known.
void classifyKeyedWord(const NameKey& key, int16_t scope, StatementToken& token);
// The type of a literal word: INTEGER, STRING, or none for no literal.
TypeId literalKind(std::string_view word);
// The value a literal word stands for; reports one that does not fit 32 bits.
int32_t literalValue(std::string_view word);
std::string tokenText(TokenNumber token);
// Classifies again the words that were unknown, after a declaration.
void reclassifyUnknownTokens();
// Encloses tokens `first` to the last one in a pair of parentheses, as if
// the statement had them; the parentheses have no text of their own.
void encloseTokens(TokenNumber first);

// The id of a keyword token and of a type token.
inline KeywordId keywordOf(const StatementToken& token) { return static_cast<KeywordId>(token.id); }
inline TypeId typeOf(const StatementToken& token) { return static_cast<TypeId>(token.id); }

// What every token beyond the statement reads as.
inline constexpr StatementToken NO_TOKEN{};

// The first token of a statement, and its last one (NO_TOKEN_NUMBER when
// the statement has none).
constexpr TokenNumber FIRST_TOKEN{1};
inline TokenNumber lastToken() { return TokenNumber{tokenizer.count}; }
inline TokenNumber nextToken(TokenNumber token) { return stepIndex(token, 1); }
inline TokenNumber previousToken(TokenNumber token) { return stepIndex(token, -1); }

// Token `token`, or an all-zero token beyond the statement.
inline const StatementToken& tokenAt(TokenNumber token) {
    if (token < FIRST_TOKEN || token > lastToken()) return NO_TOKEN;
    return tokenizer.tokens[tableIndex(token)];
}
// Token `token` of the statement, to be changed.
inline StatementToken& tokenToChange(TokenNumber token) { return tokenizer.tokens[tableIndex(token)]; }
// True when token `token` is the keyword `keyword`.
bool isKeywordToken(TokenNumber token, KeywordId keyword);

}  // namespace sbc
