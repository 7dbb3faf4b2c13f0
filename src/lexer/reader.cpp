#include "lexer/reader.h"

#include <array>
#include <cerrno>
#include <limits>
#include <string_view>

#include "error/diagnostics.h"
#include "support/text.h"

namespace sbc {

ReaderState reader;

namespace {

constexpr int END_OF_FILE_CHARACTER = 26;  // Ctrl-Z ends a text file, as on DOS

// A source that cannot be read is no shorter program: the run fails.
[[noreturn]] void readFailed(int error) {
    reader.file.ended = true;
    reportFileError(concat("Error reading ", reader.file.name), error);
}

int peekCharacter() {
    if (reader.file.ended || reader.file.file == nullptr) return EOF;
    if (reader.file.position == reader.file.length) {
        errno = 0;
        reader.file.length = std::fread(reader.file.buffer.data(), 1, reader.file.buffer.size(), reader.file.file);
        reader.file.position = 0;
        if (reader.file.length == 0 && std::ferror(reader.file.file) != 0) readFailed(errno);
        if (reader.file.length == 0) {
            reader.file.ended = true;
            return EOF;
        }
    }
    int c = static_cast<unsigned char>(reader.file.buffer[reader.file.position]);
    if (c == END_OF_FILE_CHARACTER) {
        reader.file.ended = true;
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
        ++reader.file.position;
        if (c == '\n') return;
        if (c == '\r') {
            if (peekCharacter() == '\n') ++reader.file.position;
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
        reader.lineBuffer = line.substr(0, line.size() - 1);
        continuation = true;
    }
    return line;
}

// Keeps the rest of `text` from restStart on as the pending text, or
// nothing when the scan found no ":".
void keepPendingRest(std::string text, size_t restStart) {
    if (restStart == std::string_view::npos) {
        reader.pendingText.clear();
        reader.pendingOffset = 0;
    } else {
        reader.pendingText = std::move(text);
        reader.pendingOffset = restStart;
    }
}

}  // namespace

void openSource(std::FILE* file, std::string name) {
    reader.file.file = file;
    reader.file.name = std::move(name);
    reader.file.position = reader.file.length = 0;
    reader.file.ended = false;
}

void closeSource() {
    if (reader.file.file != nullptr) std::fclose(reader.file.file);
    reader.file.file = nullptr;
}

void readStatement() {
    bool continuation = false;
    for (;;) {
        std::string line;
        size_t restStart = std::string_view::npos;
        if (reader.pendingOffset < reader.pendingText.size()) {
            const std::string_view rest = std::string_view(reader.pendingText).substr(reader.pendingOffset);
            if (continuation) {
                // A "_" before the ":": the rest of the line continues the
                // gathered text, exactly as a next physical line would.
                std::string text = concat(reader.lineBuffer, rest);
                continuation = false;
                line = scanLine(text, restStart, continuation);
                keepPendingRest(std::move(text), restStart);
            } else {
                // The rest of a line after a ":"; it is read in place, so a
                // line of many statements costs no more than its length.
                line = scanLine(rest, restStart, continuation);
                if (restStart == std::string_view::npos) {
                    keepPendingRest({}, restStart);
                } else {
                    reader.pendingOffset += restStart;
                }
            }
        } else if (sourceAtEnd()) {
            // A continuation still pending at the end of the file: the text
            // gathered so far is the last statement.
            if (continuation) {
                continuation = false;
                line = upperCase(trimBlanks(reader.lineBuffer));
                if (!line.empty()) {
                    reader.currentStatement = line;
                    return;
                }
            }
            reader.endOfSource = true;
            return;
        } else {
            std::string text = continuation ? reader.lineBuffer : std::string();
            readPhysicalLine(reader.lineBuffer);
            text += reader.lineBuffer;
            if (reader.lineNumber < std::numeric_limits<int32_t>::max()) ++reader.lineNumber;
            continuation = false;
            line = scanLine(text, restStart, continuation);
            keepPendingRest(std::move(text), restStart);
        }
        line = upperCase(line);
        if (line.empty() || continuation) continue;
        reader.currentStatement = std::move(line);
        return;
    }
}

}  // namespace sbc
