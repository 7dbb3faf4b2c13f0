// The three reporters through which every problem found by the compiler is
// told to the user: a fatal source error, a fatal internal error with its
// number, and the one warning that lets the compilation go on.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "error/console.h"

namespace sbc {

// Thrown once a fatal error has been printed; ends the compilation. The
// driver catches it, keeps the output written so far and exits with 1.
class FatalError : public std::exception {
public:
    const char* what() const noexcept override { return "fatal error"; }
};

// How an error or the warning is shown.
enum class DiagnosticStyle : uint8_t {
    CLASSIC,  // three lines: file and line, the statement, the message
    GNU,      // "FILE:LINE[:COLUMN]: error: MESSAGE", the statement indented by two blanks, then notes
};

// Where the diagnostics go, how they look, and whether a warning waits for
// a key press.
struct DiagnosticsState {
    Console console;                     // standard output; standard error for the gnu form and with -o -; tests use a buffer
    DiagnosticStyle style = DiagnosticStyle::CLASSIC;  // the form of errors and the warning
    bool waitForKey = false;             // a warning waits for a key press (console is a terminal)
};
// Part of the compilation state (driver/compilation.h).
extern DiagnosticsState& diagnostics;

// Where a piece of the statement's text comes from: its character at
// `textOffset` (from 0) stands in physical line `line`, column `column`
// (from 1), and the characters after it follow on that line up to the next
// piece. A statement on one line has one piece; each line it is continued
// on with "_" adds one. A piece of line 0 stands for text whose place is
// not known.
struct TextOrigin {
    int32_t textOffset = 0;
    int32_t line = 0;
    int32_t column = 0;
};

// A place in the source: a physical line, and a column from 1 in it, 0 when
// the place is the whole line.
struct SourceSpot {
    int32_t line = 0;
    int32_t column = 0;
};

// Where the compilation is in the source, as every error and the warning
// show it: the reader keeps the line number, the statement and its origins
// up to date, the driver names the file.
struct SourcePosition {
    std::string fileName;          // the source as diagnostics name it: TST.BAS, or a file as given
    int32_t lineNumber = 0;        // physical lines read so far
    std::string_view currentStatement;  // the statement being compiled, upper case, in the reader's buffer until the next one is read
    std::vector<TextOrigin> origins;  // where the pieces of currentStatement stand in the source, in order
    int32_t statementLine = 0;     // the physical line the current statement ends on
    bool sourceEnded = false;      // the reader found no statement after the current one
};
// Part of the compilation state (driver/compilation.h).
extern SourcePosition& sourcePosition;

// The place of the character at `textPosition` (from 1) of the current
// statement; the statement's line without a column for position 0 or one
// the origins do not cover.
SourceSpot statementSpot(int32_t textPosition);

// A line that follows an error in the gnu form: "FILE:LINE[:COLUMN]: note: TEXT".
struct DiagnosticNote {
    SourceSpot spot;
    std::string text;
};

// An error as the caller composes it: the message both forms show, the
// character of the statement it is about (a token's textPosition; 0 for the
// whole statement), and what only the gnu form adds: notes, and a message
// of its own where it words the problem otherwise.
struct Diagnostic {
    std::string message;
    int32_t textPosition = 0;
    std::vector<DiagnosticNote> notes{};
    std::string gnuMessage{};  // empty: the gnu form shows `message`
};
[[noreturn]] void reportError(const std::string& message);
[[noreturn]] void reportError(const Diagnostic& diagnostic);
// A check of the compiler itself failed: the internal error `number`. In
// the gnu form the message also names the check: the compiler's own source
// file, function and line, which the default arguments take where the
// check calls this.
[[noreturn]] void reportInternalError(int16_t number, const char* file = __builtin_FILE(),
                                      const char* function = __builtin_FUNCTION(), int line = __builtin_LINE());
void reportWarning(const std::string& message);
// A file the system refused to open, read or write: `what` (the file name,
// with a verb in front where it helps) and the system's reason on one line.
[[noreturn]] void reportFileError(const std::string& what, int error);
// Memory ran out: the one line "Out of memory.". Returns; the caller ends
// the compilation.
void reportOutOfMemory() noexcept;

}  // namespace sbc
