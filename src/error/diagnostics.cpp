#include "error/diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <termios.h>
#include <unistd.h>

#include "support/text.h"

namespace sbc {


namespace {

// The line an error about the whole statement is shown at in the gnu form:
// the line read last, or at the end of the source the line the last
// statement ended on, not the empty lines or remarks after it.
int32_t wholeStatementLine() {
    return sourcePosition.sourceEnded && sourcePosition.statementLine > 0 ? sourcePosition.statementLine
                                                                          : sourcePosition.lineNumber;
}

// "FILE:LINE[:COLUMN]: severity: text".
void gnuLine(SourceSpot spot, std::string_view severity, std::string_view text) {
    diagnostics.console << sourcePosition.fileName << ':' << std::to_string(spot.line);
    if (spot.column > 0) diagnostics.console << ':' << std::to_string(spot.column);
    diagnostics.console << ": " << severity << ": " << text << '\n';
}

// The gnu form: "FILE:LINE[:COLUMN]: severity: message", then the statement.
void gnuLines(SourceSpot spot, std::string_view severity, std::string_view message) {
    gnuLine(spot, severity, message);
    diagnostics.console << "  " << sourcePosition.currentStatement << '\n';
}

void locationLines(const std::string& lead) {
    diagnostics.console << lead << sourcePosition.fileName << " at line" << consoleNumber(sourcePosition.lineNumber)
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
    // Whatever standard output still buffers is shown before the wait.
    std::fflush(stdout);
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

SourceSpot statementSpot(int32_t textPosition) {
    const std::vector<TextOrigin>& origins = sourcePosition.origins;
    if (textPosition < 1 || static_cast<size_t>(textPosition) > sourcePosition.currentStatement.size()) {
        return {wholeStatementLine(), 0};
    }
    const int32_t offset = textPosition - 1;
    // The last piece that starts at or before the character holds it.
    for (auto origin = origins.rbegin(); origin != origins.rend(); ++origin) {
        if (origin->textOffset > offset) continue;
        if (origin->line == 0) break;
        return {origin->line, origin->column + (offset - origin->textOffset)};
    }
    return {wholeStatementLine(), 0};
}

void reportError(const std::string& message) { reportError(Diagnostic{message}); }

void reportError(const Diagnostic& diagnostic) {
    if (diagnostics.style == DiagnosticStyle::GNU) {
        gnuLines(statementSpot(diagnostic.textPosition), "error",
                 diagnostic.gnuMessage.empty() ? diagnostic.message : diagnostic.gnuMessage);
        for (const DiagnosticNote& note : diagnostic.notes) gnuLine(note.spot, "note", note.text);
    } else {
        const std::string& message = diagnostic.message;
        locationLines("Error in file ");
        diagnostics.console << message << '\n';
    }
    diagnostics.console.flush();
    throw FatalError();
}

void reportInternalError(int16_t number, const char* file, const char* function, int line) {
    if (diagnostics.style == DiagnosticStyle::GNU) {
        gnuLines({wholeStatementLine(), 0}, "error", concat("internal error ", std::to_string(number), " (the check in ", function, " at ",
                                 sourceFileName(file), ":", std::to_string(line), ")"));
    } else {
        diagnostics.console << "Error encountered !!  Error no :" << consoleNumber(number) << '\n';
    }
    diagnostics.console.flush();
    throw FatalError();
}

void reportFileError(const std::string& what, int error) {
    diagnostics.console << what << ": " << std::strerror(error != 0 ? error : EIO) << '\n';
    diagnostics.console.flush();
    throw FatalError();
}

void reportOutOfMemory() noexcept {
    // A console that needs memory for the line and cannot get it stays
    // silent rather than ending the process.
    try {
        diagnostics.console << "Out of memory.\n";
        diagnostics.console.flush();
    } catch (...) {
    }
}

void reportWarning(const std::string& message) {
    if (diagnostics.style == DiagnosticStyle::GNU) {
        gnuLines({wholeStatementLine(), 0}, "warning", message);
    } else {
        locationLines("file ");
        diagnostics.console << "Warning: " << message << '\n';
    }
    diagnostics.console.flush();
    if (diagnostics.waitForKey) waitForKey();
}

}  // namespace sbc
