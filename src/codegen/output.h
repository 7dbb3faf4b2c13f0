// The output channel: every line of the assembly program goes through these
// writers, which indent it, switch between the code and data sections, and
// hand out label numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "support/text.h"

namespace sbc {

constexpr int16_t SECTION_DATA = 1;
constexpr int16_t SECTION_CODE = 2;

extern int16_t outputSection;
extern int32_t labelCounter;

// The output file and the buffer through which it is written sequentially.
constexpr size_t OUTPUT_BUFFER_SIZE = 1 << 16;
struct OutputFile {
    std::FILE* file = nullptr;
    std::string name;
    std::array<char, OUTPUT_BUFFER_SIZE> buffer{};
    size_t used = 0;
    bool failed = false;
};
extern OutputFile outputFile;

// Opens the output for a compilation. The writer owns `file` from here on
// and closes it in closeOutput; nothing is written until the buffer fills or
// the output is closed.
void openOutput(std::FILE* file, std::string name);
// Writes what is buffered and closes the file. With `reportFailure` a failed
// write is a fatal error; without it (after another fatal error) it is not.
void closeOutput(bool reportFailure);

void writeOutputLine(std::string_view text);
void writeRawLine(std::string_view text);  // no indent, no section switch
void emitCodeLine(std::string_view text);
void emitDataLine(std::string_view text);
int32_t newLabel();
std::string labelName(int32_t label);
void emitLabel(int32_t label);
std::string pointerSizeText(int32_t sizeInBytes);

void resetOutput();

}  // namespace sbc
