// libFuzzer target: compiles each input as the source program, in memory,
// through the compiler's own entry, in the default language and in the
// extended dialect, and stops the run with abort() when the
// result breaks the promise every run keeps: a run that succeeds printed no
// error and wrote the whole program, a run that fails printed its error
// last and left the program without its tail, and no run ends in an
// internal error, which only a fault of the compiler can cause; and the
// assembler of --exe takes every line of a runnable program that compiled
// (a line it refuses is an internal error of --exe). Crashes,
// hangs and sanitizer reports are caught by libFuzzer itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/compiler.h"
#include "encoder/encoder.h"
#include "output/output.h"
#include "symbols/vocabulary.h"
#include "error/diagnostics.h"

namespace {

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// The first line of an error report. Statements are shown in upper case,
// so no statement line can be taken for one.
bool isErrorLine(std::string_view line) {
    return line.starts_with("Error in file ") || line.starts_with("Error encountered !!  Error no :") ||
           line == "Out of memory.";
}

// Lines an error report has after its first one: the statement and the
// message for a source error, none for the others.
size_t linesAfter(std::string_view errorLine) { return errorLine.starts_with("Error in file ") ? 2 : 0; }

void check(bool holds, const char* what, std::string_view console) {
    if (holds) return;
    std::fprintf(stderr, "sbc_fuzz: %s\n--- console:\n%.*s--- end\n", what, static_cast<int>(console.size()),
                 console.data());
    std::abort();
}

}  // namespace

namespace {

// One compilation of the input, in the default language or the extended
// dialect, checked against the promise every run keeps.
void compileAndCheck(const uint8_t* data, size_t size, bool extended) {
    // An empty buffer cannot be opened as a stream; an empty file can.
    std::FILE* source = size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::fopen("/dev/null", "rb");
    char* outputText = nullptr;
    size_t outputSize = 0;
    std::FILE* output = open_memstream(&outputText, &outputSize);
    if (source == nullptr || output == nullptr) std::abort();

    std::string console;
    const int status = sbc::exitStatusOf([&] {
        sbc::setupCompilation();
        if (extended) {
            sbc::writer.mode = sbc::OUTPUT_RUNNABLE;
            sbc::enterExtendedVocabulary();
        }
        sbc::diagnostics.console = sbc::Console(console);
        sbc::compileStreams(source, "tst.bas", output, "tst.asm", "TST.BAS");
        return 0;
    });
    sbc::diagnostics.console = sbc::Console();  // the buffer ends with this run
    const std::string_view program(outputText, outputSize);

    const std::vector<std::string_view> lines = linesOf(console);
    size_t lastError = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (isErrorLine(lines[i])) lastError = i;
    }
    const bool complete = program.ends_with("\r\n  END\r\n");
    if (status == 0) {
        check(lastError == lines.size(), "a successful run printed an error", console);
        check(complete, "a successful run did not write the whole program", console);
        if (extended) {
            sbc::Assembler assembler;
            assembler.addText(program);
            try {
                check(sbc::executableImage(assembler.finish()).size() > 0x20, "an executable without its image", console);
            } catch (const sbc::EncodeError& e) {
                check(false, e.what(), program);
            }
        }
    } else {
        check(status == 1, "a failed run has a status other than 1", console);
        check(lastError < lines.size(), "a failed run printed no error", console);
        check(lastError + 1 + linesAfter(lines[lastError]) == lines.size(), "the error is not the last report", console);
        check(!lines.back().empty() || linesAfter(lines[lastError]) == 0, "the error has no message", console);
        check(!complete, "a failed run wrote the program's tail", console);
        check(!lines[lastError].starts_with("Error encountered"), "a run ended in an internal error", console);
    }
    std::free(outputText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    compileAndCheck(data, size, false);
    compileAndCheck(data, size, true);
    return 0;
}
