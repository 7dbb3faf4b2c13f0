// The three reporters through which every problem found by the compiler is
// told to the user: a fatal source error, a fatal internal error with its
// number, and the one warning that lets the compilation go on.
#pragma once

#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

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
    GNU,      // "FILE:LINE: error: MESSAGE", then the statement indented by two blanks
};

// Where the diagnostics go, how they look, and whether a warning waits for
// a key press.
struct DiagnosticsState {
    std::ostream* console = &std::cout;  // standard output; standard error for the gnu form; tests use a buffer
    DiagnosticStyle style = DiagnosticStyle::CLASSIC;  // the form of errors and the warning
    bool waitForKey = false;             // a warning waits for a key press (console is a terminal)
};
// Part of the compilation state (driver/compilation.h).
extern DiagnosticsState& diagnostics;

// Where the compilation is in the source, as every error and the warning
// show it: the reader keeps the line number and the statement up to date,
// the driver names the file.
struct SourcePosition {
    std::string fileName;          // the source as diagnostics name it: TST.BAS, or a file as given
    int32_t lineNumber = 0;        // physical lines read so far
    std::string currentStatement;  // the statement being compiled, upper case
};
// Part of the compilation state (driver/compilation.h).
extern SourcePosition& sourcePosition;

[[noreturn]] void reportError(const std::string& message);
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
