/*
 * Collects the assembly text in a 64 KiB buffer and writes it out when the buffer is full or the
 * file is closed. The line writers append through put; the code and data emitters first switch the
 * section when the last one differs. openOutput drops text still buffered but leaves the section
 * and the label counter alone, which resetOutput sets back to 0.
 */
#include "driver/output.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "error/diagnostics.h"

namespace sbc {

int16_t outputSection = 0;
int32_t labelCounter = 0;

namespace {

constexpr size_t OUTPUT_BUFFER_SIZE = 1 << 16;

struct OutputFile {
    std::FILE* file = nullptr;
    std::string name;
    std::array<char, OUTPUT_BUFFER_SIZE> buffer{};
    size_t used = 0;
    bool failed = false;
};

OutputFile output;

[[noreturn]] void writeFailed(int error) {
    output.failed = true;
    *console << "Error writing " << output.name << ": " << std::strerror(error) << '\n';
    console->flush();
    throw FatalError();
}

// Without a file, or after a failure, the buffer is emptied unwritten, so that put always finds
// room again.
void flushBuffer(bool reportFailure) {
    if (output.file == nullptr || output.failed) {
        output.used = 0;
        return;
    }
    if (output.used == 0) return;
    errno = 0;
    size_t written = std::fwrite(output.buffer.data(), 1, output.used, output.file);
    int error = errno;
    bool complete = written == output.used && std::fflush(output.file) == 0;
    // The reason comes from fwrite, or from fflush when fwrite left none; EIO stands in when
    // neither gave one.
    if (!complete && error == 0) error = errno;
    output.used = 0;
    if (!complete) {
        output.failed = true;
        if (reportFailure) writeFailed(error != 0 ? error : EIO);
    }
}

void put(std::string_view text) {
    while (!text.empty()) {
        // Text longer than the room is split: with 65530 bytes used, a text of 10 bytes puts in 6,
        // flushes, then puts in 4.
        if (output.used == output.buffer.size()) flushBuffer(true);
        size_t room = output.buffer.size() - output.used;
        size_t n = text.size() < room ? text.size() : room;
        std::memcpy(output.buffer.data() + output.used, text.data(), n);
        output.used += n;
        text.remove_prefix(n);
    }
}

}  // namespace

void openOutput(std::FILE* file, std::string name) {
    output.file = file;
    output.name = std::move(name);
    output.used = 0;
    output.failed = false;
}

void closeOutput(bool reportFailure) {
    if (output.file == nullptr) return;
    flushBuffer(false);
    bool failed = output.failed;
    int error = errno;
    errno = 0;
    if (std::fclose(output.file) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    // Cleared before the throw below, so that a later closeOutput returns at once instead of
    // closing the file twice.
    output.file = nullptr;
    if (failed && reportFailure) writeFailed(error != 0 ? error : EIO);
}

void resetOutput() {
    if (output.file != nullptr) closeOutput(false);
    output.used = 0;
    output.failed = false;
    outputSection = 0;
    labelCounter = 0;
}

// A number that is not negative gets a blank in the sign's place: 5 gives " 5", -5 gives "-5".
std::string decimalText(int64_t n) {
    return n < 0 ? "-" + std::to_string(-n) : " " + std::to_string(n);
}

void writeRawLine(std::string_view text) {
    put(text);
    put("\r\n");
}

void writeOutputLine(std::string_view text) {
    put("  ");
    put(text);
    put("\r\n");
}

void emitCodeLine(std::string_view text) {
    if (outputSection != SECTION_CODE) {
        writeOutputLine(".CODE");
        outputSection = SECTION_CODE;
    }
    writeOutputLine(text);
}

void emitDataLine(std::string_view text) {
    if (outputSection != SECTION_DATA) {
        writeOutputLine(".DATA");
        outputSection = SECTION_DATA;
    }
    writeOutputLine(text);
}

int32_t newLabel() {
    // Label numbers are never reused; the counter wraps only after 2^31
    // labels, far beyond any source this compiler can read.
    labelCounter = static_cast<int32_t>(static_cast<uint32_t>(labelCounter) + 1u);
    return labelCounter;
}

std::string labelName(int32_t label) { return "@" + std::to_string(label); }

void emitLabel(int32_t label) { emitCodeLine(labelName(label) + ":"); }

// Only the sizes 1, 2 and 4 have a text; any other ends the compilation.
std::string pointerSizeText(int32_t sizeInBytes) {
    switch (sizeInBytes) {
        case 1: return "byte ptr";
        case 2: return "word ptr";
        case 4: return "dword ptr";
        default: reportInternalError(12343);
    }
}

}  // namespace sbc
