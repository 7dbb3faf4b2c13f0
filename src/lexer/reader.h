// The source reader: turns the physical lines of the source file into
// logical statements, one per call. Its position (file name, line number
// and current statement) is what every diagnostic shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace sbc {

// The source file and the buffer through which it is read.
constexpr size_t SOURCE_BUFFER_SIZE = 1 << 16;
struct SourceFile {
    std::FILE* file = nullptr;                       // owned by the reader while open
    std::string name;                                // the name as opened, for file errors
    std::array<char, SOURCE_BUFFER_SIZE> buffer{};   // the part of the file read last
    size_t position = 0;                             // next character in `buffer`
    size_t length = 0;                               // characters in `buffer`
    bool ended = false;                              // end of file (or Ctrl-Z) reached
};

struct ReaderState {
    std::string fileName;          // the source as diagnostics name it: TST.BAS, or a file as given
    int32_t lineNumber = 0;        // physical lines read so far
    std::string currentStatement;  // the statement being compiled, upper case
    // The rest of a line after a ":" separator, not yet compiled, is
    // pendingText from pendingOffset on; nothing is pending when that is empty.
    std::string pendingText;
    size_t pendingOffset = 0;
    std::string lineBuffer;        // the last physical line; a continued line's text so far
    bool endOfSource = false;      // no statement is left
    SourceFile file;               // the source being read
};
extern ReaderState reader;

// The reader owns `file` from here on and closes it in closeSource.
void openSource(std::FILE* file, std::string name);
void closeSource();

// Replaces reader.currentStatement with the next statement, or sets
// reader.endOfSource.
void readStatement();

}  // namespace sbc
