#include <gtest/gtest.h>

#include <string>

#include "output/output.h"
#include "support.h"

namespace sbc {
namespace {

using OutputTest = CompilerTest;

// The echo is lowered by blocks of characters: every character code, at
// every position of a block, comes out as a one-by-one lowering gives it.
TEST_F(OutputTest, EchoLowersCapitalsOnly) {
    std::string text;
    for (int pass = 0; pass < 3; ++pass) {
        for (int c = 1; c < 256; ++c) text += static_cast<char>(c == '\r' || c == '\n' ? 'Q' : c);
        text += 'Z';  // the next pass starts at another position in a block
    }
    writeRawLowerCaseLine(";", text);
    std::string expected = ";";
    for (char c : text) expected += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    EXPECT_EQ(output(), expected + "\n");
}

// A statement's echo is lowered by blocks of a size chosen by its length
// (two that overlap for a short one, a last one that overlaps the one
// before it for a long one): every length up to three blocks of 16, with
// the characters around the capital letters at every position.
TEST_F(OutputTest, EchoOfEveryShortLength) {
    const std::string pattern = "@AZ[`az{Mm~ 0\x80\xC1\xDA_";
    std::string expected;
    for (size_t length = 0; length <= 48; ++length) {
        std::string statement;
        while (statement.size() < length) statement += pattern[(statement.size() * 7 + length) % pattern.size()];
        writeStatementEcho(statement.data(), statement.size());
        expected += "\n;";
        for (char c : statement) expected += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        expected += "\n";
    }
    EXPECT_EQ(output(), expected);
}

// An echo continues on further comment lines after 499 characters of the
// statement, so that no line is longer than 500; nothing is lost.
TEST_F(OutputTest, LongEchoContinuesOnCommentLines) {
    const std::string a(499, 'A');
    const std::string b(499, 'B');
    const struct {
        std::string statement;
        std::string expected;
    } cases[] = {
        {a, "\n;" + std::string(499, 'a') + "\n"},
        {a + "C", "\n;" + std::string(499, 'a') + "\n;c\n"},
        {a + b, "\n;" + std::string(499, 'a') + "\n;" + std::string(499, 'b') + "\n"},
        {a + b + "XY", "\n;" + std::string(499, 'a') + "\n;" + std::string(499, 'b') + "\n;xy\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        writeStatementEcho(c.statement.data(), c.statement.size());
        expected += c.expected;
    }
    EXPECT_EQ(output(), expected);
}

// A code line composed in place gets its indent and, after a data line,
// the ".CODE" directive before it; a line abandoned by an error leaves
// nothing behind.
TEST_F(OutputTest, ComposedLines) {
    emitDataLine("_X dw 0");
    TextWriter line = beginCodeLine();
    line.append("mov ax,").appendDecimal(5);
    endCodeLine(line);
    TextWriter abandoned = beginCodeLine();
    abandoned.append("never written");
    emitJumpTo("jns ", Label{12});
    EXPECT_EQ(output(), "  .DATA\n  _X dw 0\n  .CODE\n  mov ax, 5\n  jns @12\n");
}

// Code lines come out alike wherever the buffer ends: composed in place,
// composed aside when the room left is too short for the longest line, or
// meeting the end exactly. Each round leaves `room` characters in the
// buffer with data lines, so that the first code line also opens the code
// section there.
TEST_F(OutputTest, CodeLinesAtEveryRoomNearTheBufferEnd) {
    const size_t rooms[] = {0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 20, 200, 400, 410, 411, 412, 413, 414, 415, 420};
    std::string expected;
    for (size_t room : rooms) {
        emitDataLine("d");
        expected += "  .DATA\n  d\n";
        for (size_t left = OUTPUT_BUFFER_SIZE - writer.file.used; left != room;
             left = OUTPUT_BUFFER_SIZE - writer.file.used) {
            // A line of n characters takes n + 4 with its indent and line
            // end; one that cannot end at `room` runs into the next buffer.
            const size_t n = left >= room + 304 ? 300 : left >= room + 5 ? left - room - 4 : 300;
            const std::string filler(n, 'x');
            emitDataLine(filler);
            expected += "  " + filler + "\n";
        }
        emitCodeLine("cwd");
        emitCode("mov ", "ax", ",", "bx");
        TextWriter line = beginCodeLine();
        line.append("mov ax,").appendDecimal(5);
        endCodeLine(line);
        expected += "  .CODE\n  cwd\n  mov ax,bx\n  mov ax, 5\n";
    }
    EXPECT_EQ(output(), expected);
}

}  // namespace
}  // namespace sbc

namespace sbc {
namespace {

// An internal error names the failed check's function and place in the gnu
// form; the classic form is the one line with the number.
TEST_F(OutputTest, InternalErrorsNameTheirCheckInTheGnuForm) {
    EXPECT_THROW(pointerSizeText(3), FatalError);
    EXPECT_EQ(consoleText, "Error encountered !!  Error no : 12343 \n");
    consoleText.clear();
    diagnostics.style = DiagnosticStyle::GNU;
    sourcePosition.lineNumber = 7;
    sourcePosition.currentStatement = "X = 1";
    EXPECT_THROW(pointerSizeText(3), FatalError);
    const std::string& console = consoleText;
    EXPECT_EQ(console.rfind("TST.BAS:7: error: internal error 12343 (the check in pointerSizeText at output/output.cpp:", 0), 0u)
        << console;
    EXPECT_TRUE(console.ends_with(")\n  X = 1\n")) << console;
}

}  // namespace
}  // namespace sbc
