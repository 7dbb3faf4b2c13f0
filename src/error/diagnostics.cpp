#include "error/diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>
#include <termios.h>
#include <unistd.h>

#include "support/text.h"

namespace sbc {


namespace {

// The gnu form: "FILE:LINE: severity: message", then the statement.
void gnuLines(std::string_view severity, std::string_view message) {
    *diagnostics.console << sourcePosition.fileName << ':' << sourcePosition.lineNumber << ": " << severity << ": "
                         << message << "\n  " << sourcePosition.currentStatement << '\n';
}

void locationLines(const std::string& lead) {
    *diagnostics.console << lead << sourcePosition.fileName << " at line" << consoleNumber(sourcePosition.lineNumber)
                         << ".\n" << sourcePosition.currentStatement << '\n';
}

// The compiler's source file of a check, from its source folder down:
// "expressions/operands.cpp".
std::string_view sourceFileName(std::string_view file) {
    const size_t src = file.rfind("src/");
    return src == std::string_view::npos ? file : file.substr(src + 4);
}

// Waits for a single key press without needing Enter.
void waitForKey() {
    std::cout.flush();
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char key = 0;
    [[maybe_unused]] ssize_t got = read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace

void reportError(const std::string& message) {
    if (diagnostics.style == DiagnosticStyle::GNU) {
        gnuLines("error", message);
    } else {
        locationLines("Error in file ");
        *diagnostics.console << message << '\n';
    }
    diagnostics.console->flush();
    throw FatalError();
}

void reportInternalError(int16_t number, const char* file, const char* function, int line) {
    if (diagnostics.style == DiagnosticStyle::GNU) {
        gnuLines("error", concat("internal error ", std::to_string(number), " (the check in ", function, " at ",
                                 sourceFileName(file), ":", std::to_string(line), ")"));
    } else {
        *diagnostics.console << "Error encountered !!  Error no :" << consoleNumber(number) << '\n';
    }
    diagnostics.console->flush();
    throw FatalError();
}

void reportFileError(const std::string& what, int error) {
    *diagnostics.console << what << ": " << std::strerror(error != 0 ? error : EIO) << '\n';
    diagnostics.console->flush();
    throw FatalError();
}

void reportOutOfMemory() noexcept {
    // A console that needs memory for the line and cannot get it stays
    // silent rather than ending the process.
    try {
        *diagnostics.console << "Out of memory.\n";
        diagnostics.console->flush();
    } catch (...) {
    }
}

void reportWarning(const std::string& message) {
    if (diagnostics.style == DiagnosticStyle::GNU) {
        gnuLines("warning", message);
    } else {
        locationLines("file ");
        *diagnostics.console << "Warning: " << message << '\n';
    }
    diagnostics.console->flush();
    if (diagnostics.waitForKey) waitForKey();
}

}  // namespace sbc
