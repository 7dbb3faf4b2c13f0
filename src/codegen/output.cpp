/*
 * Lines of assembly text are collected in a buffer inside the shared `writer` and reach the file
 * only when the buffer is full or the output is closed. The line writers all pass through `put`,
 * which calls `flushBuffer` to make room. `openOutput` must come first, since text put while no
 * file is set is dropped at the next flush.
 */
#include "codegen/output.h"

#include <cerrno>
#include <cstring>

#include "error/diagnostics.h"
#include "support/text.h"

namespace sbc {

OutputState writer;

namespace {

[[noreturn]] void writeFailed(int error) {
    writer.file.failed = true;
    reportFileError(concat("Error writing ", writer.file.name), error);
}

void flushBuffer(bool reportFailure) {
    if (writer.file.file == nullptr || writer.file.failed) {
        // Emptying the buffer even though nothing is written gives `put` room again; otherwise its
        // loop would never end.
        writer.file.used = 0;
        return;
    }
    if (writer.file.used == 0) return;
    errno = 0;
    size_t written = std::fwrite(writer.file.buffer.data(), 1, writer.file.used, writer.file.file);
    int error = errno;
    bool complete = written == writer.file.used && std::fflush(writer.file.file) == 0;
    // An error from the write itself takes precedence; `errno` is read again only for a failed
    // flush.
    if (!complete && error == 0) error = errno;
    writer.file.used = 0;
    if (!complete) {
        writer.file.failed = true;
        if (reportFailure) writeFailed(error);
    }
}

void put(std::string_view text) {
    while (!text.empty()) {
        // A text may straddle a flush: with 65530 of 65536 bytes used, 10 characters go in as 6,
        // then 4.
        if (writer.file.used == writer.file.buffer.size()) flushBuffer(true);
        size_t room = writer.file.buffer.size() - writer.file.used;
        size_t n = text.size() < room ? text.size() : room;
        std::memcpy(writer.file.buffer.data() + writer.file.used, text.data(), n);
        writer.file.used += n;
        text.remove_prefix(n);
    }
}

}  // namespace

// The current section and the label counter are left as they are.
void openOutput(std::FILE* file, std::string name) {
    writer.file.file = file;
    writer.file.name = std::move(name);
    writer.file.used = 0;
    writer.file.failed = false;
}

void closeOutput(bool reportFailure) {
    if (writer.file.file == nullptr) return;
    flushBuffer(false);
    // Taken before `fclose`, so that an earlier write error is not replaced by one from closing.
    bool failed = writer.file.failed;
    int error = errno;
    errno = 0;
    if (std::fclose(writer.file.file) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    // Cleared before the report, so a further call returns at once.
    writer.file.file = nullptr;
    if (failed && reportFailure) writeFailed(error);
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

// The directive is written only on a change of section, so consecutive code lines share one
// ".CODE".
void emitCodeLine(std::string_view text) {
    if (writer.section != SECTION_CODE) {
        writeOutputLine(".CODE");
        writer.section = SECTION_CODE;
    }
    writeOutputLine(text);
}

void emitDataLine(std::string_view text) {
    if (writer.section != SECTION_DATA) {
        writeOutputLine(".DATA");
        writer.section = SECTION_DATA;
    }
    writeOutputLine(text);
}

int32_t newLabel() {
    // Label numbers are never reused; the counter wraps only after 2^31
    // labels, far beyond any source this compiler can read.
    writer.labelCounter = static_cast<int32_t>(static_cast<uint32_t>(writer.labelCounter) + 1u);
    return writer.labelCounter;
}

std::string labelName(int32_t label) { return concat("@", std::to_string(label)); }

std::string frameSizeName(int16_t procedure) { return concat("@STACK", std::to_string(procedure)); }

void emitLabel(int32_t label) { emitCodeLine(concat(labelName(label), ":")); }

void emitJump(int32_t label) { emitCodeLine(concat("jmp ", labelName(label))); }

std::string pointerSizeText(int32_t sizeInBytes) {
    switch (sizeInBytes) {
        case 1: return "byte ptr";
        case 2: return "word ptr";
        case 4: return "dword ptr";
        default: reportInternalError(12343);
    }
}

}  // namespace sbc
