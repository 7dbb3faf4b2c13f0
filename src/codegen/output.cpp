#include "codegen/output.h"

#include <cerrno>
#include <cstring>

#include "error/diagnostics.h"

namespace sbc {

int16_t outputSection = 0;
int32_t labelCounter = 0;

OutputFile outputFile;

namespace {

[[noreturn]] void writeFailed(int error) {
    outputFile.failed = true;
    reportFileError("Error writing " + outputFile.name, error);
}

void flushBuffer(bool reportFailure) {
    if (outputFile.file == nullptr || outputFile.failed) {
        outputFile.used = 0;
        return;
    }
    if (outputFile.used == 0) return;
    errno = 0;
    size_t written = std::fwrite(outputFile.buffer.data(), 1, outputFile.used, outputFile.file);
    int error = errno;
    bool complete = written == outputFile.used && std::fflush(outputFile.file) == 0;
    if (!complete && error == 0) error = errno;
    outputFile.used = 0;
    if (!complete) {
        outputFile.failed = true;
        if (reportFailure) writeFailed(error);
    }
}

void put(std::string_view text) {
    while (!text.empty()) {
        if (outputFile.used == outputFile.buffer.size()) flushBuffer(true);
        size_t room = outputFile.buffer.size() - outputFile.used;
        size_t n = text.size() < room ? text.size() : room;
        std::memcpy(outputFile.buffer.data() + outputFile.used, text.data(), n);
        outputFile.used += n;
        text.remove_prefix(n);
    }
}

}  // namespace

void openOutput(std::FILE* file, std::string name) {
    outputFile.file = file;
    outputFile.name = std::move(name);
    outputFile.used = 0;
    outputFile.failed = false;
}

void closeOutput(bool reportFailure) {
    if (outputFile.file == nullptr) return;
    flushBuffer(false);
    bool failed = outputFile.failed;
    int error = errno;
    errno = 0;
    if (std::fclose(outputFile.file) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    outputFile.file = nullptr;
    if (failed && reportFailure) writeFailed(error);
}

void resetOutput() {
    if (outputFile.file != nullptr) closeOutput(false);
    outputFile.used = 0;
    outputFile.failed = false;
    outputSection = 0;
    labelCounter = 0;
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

std::string pointerSizeText(int32_t sizeInBytes) {
    switch (sizeInBytes) {
        case 1: return "byte ptr";
        case 2: return "word ptr";
        case 4: return "dword ptr";
        default: reportInternalError(12343);
    }
}

}  // namespace sbc
