#include "lexer/reader.h"

#include <array>
#include <cerrno>
#include <limits>
#include <string_view>

#include "error/diagnostics.h"
#include "support/text.h"

namespace sbc {

std::string currentStatement;
int32_t sourceLineNumber = 0;
std::string pendingText;
size_t pendingOffset = 0;
std::string lineBuffer;
bool endOfSource = false;
SourceFile sourceFile;

namespace {

constexpr int END_OF_FILE_CHARACTER = 26;  // Ctrl-Z ends a text file, as on DOS

// A source that cannot be read is no shorter program: the run fails.
[[noreturn]] void readFailed(int error) {
    sourceFile.ended = true;
    reportFileError("Error reading " + sourceFile.name, error);
}

int peekCharacter() {
    if (sourceFile.ended || sourceFile.file == nullptr) return EOF;
    if (sourceFile.position == sourceFile.length) {
        errno = 0;
        sourceFile.length = std::fread(sourceFile.buffer.data(), 1, sourceFile.buffer.size(), sourceFile.file);
        sourceFile.position = 0;
        if (sourceFile.length == 0 && std::ferror(sourceFile.file) != 0) readFailed(errno);
        if (sourceFile.length == 0) {
            sourceFile.ended = true;
            return EOF;
        }
    }
    int c = static_cast<unsigned char>(sourceFile.buffer[sourceFile.position]);
    if (c == END_OF_FILE_CHARACTER) {
        sourceFile.ended = true;
        return EOF;
    }
    return c;
}

bool sourceAtEnd() { return peekCharacter() == EOF; }

// Reads one physical line without its line end; CR LF, LF and a lone CR all
// end a line.
void readPhysicalLine(std::string& line) {
    line.clear();
    for (;;) {
        int c = peekCharacter();
        if (c == EOF) return;
        ++sourceFile.position;
        if (c == '\n') return;
        if (c == '\r') {
            if (peekCharacter() == '\n') ++sourceFile.position;
            return;
        }
        line += static_cast<char>(c);
    }
}

// Scans one line: drops a comment, stops at a ":" outside quotes (the rest
// of the line stays pending from restStart on), replaces tabs, checks the
// quotes, and notes a final "_" continuation. Returns the statement part.
std::string scanLine(std::string_view text, size_t& restStart, bool& continuation) {
    restStart = std::string_view::npos;
    if (text.size() >= 4 && upperCase(std::string(text.substr(0, 4))) == "REM ") return {};
    int quotes = 0;
    size_t end = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            ++quotes;
        } else if ((c == '\'' || c == ':') && quotes % 2 == 0) {
            end = i;
            if (c == ':') restStart = i + 1;
            break;
        }
    }
    std::string line(text.substr(0, end));
    for (char& c : line) {
        if (c == '\t') c = ' ';
    }
    if (quotes % 2 != 0) reportError("odd number of quotes in string");
    line = trimBlanks(line);
    if (!line.empty() && line.back() == '_') {
        lineBuffer = line.substr(0, line.size() - 1);
        continuation = true;
    }
    return line;
}

}  // namespace

void openSource(std::FILE* file, std::string name) {
    sourceFile.file = file;
    sourceFile.name = std::move(name);
    sourceFile.position = sourceFile.length = 0;
    sourceFile.ended = false;
}

void closeSource() {
    if (sourceFile.file != nullptr) std::fclose(sourceFile.file);
    sourceFile.file = nullptr;
}

void readStatement() {
    bool continuation = false;
    for (;;) {
        std::string line;
        size_t restStart = std::string_view::npos;
        if (pendingOffset < pendingText.size()) {
            // The rest of a line after a ":"; it is read in place, so a line
            // of many statements costs no more than its length.
            continuation = false;
            line = scanLine(std::string_view(pendingText).substr(pendingOffset), restStart, continuation);
            if (restStart == std::string_view::npos) {
                pendingText.clear();
                pendingOffset = 0;
            } else {
                pendingOffset += restStart;
            }
        } else if (sourceAtEnd()) {
            // A continuation still pending at the end of the file: the text
            // gathered so far is the last statement.
            if (continuation) {
                continuation = false;
                line = upperCase(trimBlanks(lineBuffer));
                if (!line.empty()) {
                    currentStatement = line;
                    return;
                }
            }
            endOfSource = true;
            return;
        } else {
            std::string text = continuation ? lineBuffer : std::string();
            readPhysicalLine(lineBuffer);
            text += lineBuffer;
            if (sourceLineNumber < std::numeric_limits<int32_t>::max()) ++sourceLineNumber;
            continuation = false;
            line = scanLine(text, restStart, continuation);
            if (restStart != std::string_view::npos) {
                pendingText = std::move(text);
                pendingOffset = restStart;
            }
        }
        line = upperCase(line);
        if (line.empty() || continuation) continue;
        currentStatement = std::move(line);
        return;
    }
}

void resetReader() {
    closeSource();
    sourceFile.position = sourceFile.length = 0;
    sourceFile.ended = false;
    currentStatement.clear();
    sourceLineNumber = 0;
    pendingText.clear();
    pendingOffset = 0;
    lineBuffer.clear();
    endOfSource = false;
}

}  // namespace sbc
