#include "support.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/vocabulary.h"

namespace sbc {
namespace {

// The reader over a source held in a temporary file.
class ReaderTest : public CompilerTest {
protected:
    void source(const std::string& text) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
        openSource(file, "TST.BAS");
    }

    // The statements the reader delivers, to the end of the source. Each
    // must be followed by a NUL, where the tokenizer's scans stop, whatever
    // its buffer held after it before.
    std::vector<std::string> statements() {
        std::vector<std::string> read;
        for (readStatement(); !reader.endOfSource; readStatement()) {
            const std::string_view text = sourcePosition.currentStatement;
            EXPECT_EQ(text.data()[text.size()], '\0') << "after " << text;
            read.emplace_back(text);
        }
        closeSource();
        return read;
    }
};

// What the reader makes of a character outside quotes: a letter in upper
// case, a tab a blank, any other character as it stands.
char keptOutsideQuotes(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    return c == '\t' ? ' ' : static_cast<char>(c);
}

// Every character that a statement keeps, at every place in a line: the
// reader takes most of a line several characters at a time, and each
// character must come out as it would alone, also at the end of a group
// and right before or after a character that stops one.
TEST_F(ReaderTest, EveryCharacterAtEveryPlaceOfALine) {
    // The characters from the blank on, then each control character
    // between letters, after which the reader takes groups again.
    std::string line;
    for (int c = ' '; c < 256; ++c) {
        if (c != '"' && c != '\'' && c != ':') line += static_cast<char>(c);
    }
    for (int c = 0; c < ' '; ++c) {
        if (c != '\n' && c != '\r' && c != 26) line += std::string(1, static_cast<char>(c)) + "abcdefghijklmnopqrstuvwxyz";
    }
    std::string text;
    std::vector<std::string> expected;
    for (size_t lead = 0; lead < 40; ++lead) {
        const std::string shifted = "X" + std::string(lead, 'q') + line + "Z";
        text += shifted + "\n";
        std::string kept;
        for (char c : shifted) kept += keptOutsideQuotes(static_cast<unsigned char>(c));
        expected.push_back(kept);
    }
    source(text);
    EXPECT_EQ(statements(), expected);
}

// Quotes, line ends, blanks, remarks and the place of the first character,
// in both dialects: the extended one keeps the case of a quoted letter.
// Only "REM " at a line's start makes it a remark as a whole.
struct ReaderCase {
    const char* text;                     // the source
    bool extended;                        // read in the extended dialect
    std::vector<std::string> statements;  // what the reader delivers
    int32_t lastLine;                     // where the last statement's first character stands
    int32_t lastColumn;
};

// A failing case is named by its source.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.text)); }

class ReaderCaseTest : public ReaderTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderCaseTest, StatementsAndColumn) {
    const ReaderCase& c = GetParam();
    if (c.extended) enterExtendedVocabulary();
    source(c.text);
    EXPECT_EQ(statements(), c.statements);
    ASSERT_FALSE(sourcePosition.origins.empty());
    EXPECT_EQ(sourcePosition.origins.back().line, c.lastLine);
    EXPECT_EQ(sourcePosition.origins.back().column, c.lastColumn);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReaderCaseTest,
    ::testing::Values(ReaderCase{"a = \"b:c'd\" + e\n", false, {"A = \"B:C'D\" + E"}, 1, 1},
                      ReaderCase{"a = \"b:c'd\" + e\n", true, {"A = \"b:c'd\" + E"}, 1, 1},
                      ReaderCase{"x=\"\"\"\"y\r\n\t  z = 1  \t\r", true, {"X=\"\"\"\"Y", "Z = 1"}, 2, 4},
                      ReaderCase{"p = \"abcdefghijklmnopqrstuvwxyz0123456789\" + q\rr\n", true,
                                 {"P = \"abcdefghijklmnopqrstuvwxyz0123456789\" + Q", "R"}, 2, 1},
                      ReaderCase{"   s = 1 ' rest\n  t\tu\n", false, {"S = 1", "T U"}, 2, 3},
                      ReaderCase{"rem x\n  REM y\nREM\tz\n' w\n\n  \t\r\nq = \"'\" ' r\nReM \n", false,
                                 {"REM Y", "REM Z", "Q = \"'\""}, 7, 1},
                      ReaderCase{"a = 1 :  b = \"x:y\" :REM z\nc :\t d\n", false, {"A = 1", "B = \"X:Y\"", "C", "D"}, 2, 6},
                      // The third statement is read into the buffer of the
                      // first, over its text: blanks follow the "C" there.
                      ReaderCase{"a       = 1\nb\nc\n", false, {"A       = 1", "B", "C"}, 3, 1}));

}  // namespace
}  // namespace sbc
