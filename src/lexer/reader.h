// The source reader: turns the physical lines of the source file into
// logical statements, one per call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace sbc {

extern std::string currentStatement;
extern int32_t sourceLineNumber;
// The rest of a line after a ":" separator, not yet compiled, is pendingText
// from pendingOffset on; nothing is pending when that is empty.
extern std::string pendingText;
extern size_t pendingOffset;
extern std::string lineBuffer;
extern bool endOfSource;

// The source file and the buffer through which it is read.
constexpr size_t SOURCE_BUFFER_SIZE = 1 << 16;
struct SourceFile {
    std::FILE* file = nullptr;
    std::string name;
    std::array<char, SOURCE_BUFFER_SIZE> buffer{};
    size_t position = 0;
    size_t length = 0;
    bool ended = false;
};
extern SourceFile sourceFile;

// The reader owns `file` from here on and closes it in closeSource.
void openSource(std::FILE* file, std::string name);
void closeSource();

// Replaces currentStatement with the next statement, or sets endOfSource.
void readStatement();

void resetReader();

}  // namespace sbc
