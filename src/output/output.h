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

#include "encoder/encoder.h"
#include "support/indices.h"
#include "support/stage_times.h"
#include "support/text.h"

namespace sbc {

// The section the last line went to.
enum class Section : int16_t {
    SECTION_NONE = 0,
    SECTION_DATA = 1,
    SECTION_CODE = 2,
};
using enum Section;

// The output file, written sequentially through one buffer. The buffer
// itself lies beside the state (in output.cpp): resetting the state by
// assignment then needs no room on the stack for an empty buffer. It is
// large enough that the file is written in a few large pieces.
constexpr size_t OUTPUT_BUFFER_SIZE = 1 << 18;
struct OutputFile {
    std::FILE* file = nullptr;                       // owned by the writer while open
    std::string name;                                // the name as opened, for file errors
    size_t used = 0;                                 // characters in the buffer, not yet written
    bool failed = false;                             // a write failed; nothing more is written
};

// What the output program is for.
enum class OutputMode : int16_t {
    OUTPUT_BARE = 0,      // the text that build scripts expect, line for line
    OUTPUT_RUNNABLE = 1,  // the same program made to run when assembled (runnable.h)
};
using enum OutputMode;

struct OutputState {
    OutputFile file;                 // the output being written
    OutputMode mode = OUTPUT_BARE;   // set by the driver for the whole compilation
    Section section = SECTION_NONE;  // the section of the last line written
    Label labelCounter = NO_LABEL;   // the last label number handed out
    // sbc --exe: the text goes to the assembler instead of a file, and
    // becomes an executable at the end (assembleExecutable).
    bool executable = false;
    Assembler assembler;
};
// Part of the compilation state (driver/compilation.h).
extern OutputState& writer;

// Opens the output for a compilation. The writer owns `file` from here on
// and closes it in closeOutput; nothing is written until the buffer fills or
// the output is closed.
void openOutput(std::FILE* file, std::string name);
// Writes what is buffered and closes the file. With `reportFailure` a failed
// write is a fatal error; without it (after another fatal error) it is not.
void closeOutput(bool reportFailure);
// sbc --exe: the executable of everything written. A line the assembler
// refuses is an internal error of the compiler.
std::vector<uint8_t> assembleExecutable();

// The longest output line: assemblers read lines of a limited length only
// (MASM itself 512 characters), and read what is beyond as code.
constexpr size_t MAX_OUTPUT_LINE = 500;

void writeOutputLine(std::string_view text);
// `lead` as it stands and `text` in lower case, as one raw line (no indent,
// no section switch).
void writeRawLowerCaseLine(std::string_view lead, std::string_view text);
// The echo of a statement: an empty line, then ";" and the statement in
// lower case. A statement too long for one output line continues on
// further lines that each start with ";", so that none of it is lost.
// The statement comes as its start and length, which the statement loop
// reads from the reader's record one by one: a copy of the record's view
// as one piece would wait on the two halves the reader has just stored.
void writeStatementEcho(const char* text, size_t length);
void emitCodeLine(std::string_view text);
// A code line joined from `count` pieces, written straight into the output.
void emitCodePieces(const std::string_view* pieces, size_t count);
// A code line composed where it will stand, at the end of the output
// buffer: beginCodeLine gives a writer for the text after the indent, and
// the line counts as written only when endCodeLine ends it, with the
// section switch before it when one is due. A fatal error while the line
// is composed thus leaves no trace of it. One line is composed at a time,
// and nothing else is written meanwhile.
constexpr size_t MAX_COMPOSED_LINE = 400;  // far beyond a mnemonic and two operands
// The room a line composed in the buffer may take: the directive line that
// opens the code section ("  .CODE" and its line end), the indent, the
// line itself and its line end.
constexpr size_t COMPOSED_LINE_ROOM = 9 + 2 + MAX_COMPOSED_LINE + 2;
// The text written and not yet handed to the file: characters 0 to
// writer.file.used - 1 (output.cpp). It is declared here so that a line
// is begun without a call.
extern std::array<char, OUTPUT_BUFFER_SIZE> pendingOutput;
// A writer for a line composed aside, while the buffer has too little room
// left for the longest line.
TextWriter beginSpareLine();
// Inlined at every use, as the lines it begins are the most of the output.
[[gnu::always_inline]] inline TextWriter beginCodeLine() {
    if (OUTPUT_BUFFER_SIZE - writer.file.used < COMPOSED_LINE_ROOM) return beginSpareLine();
    char* start = pendingOutput.data() + writer.file.used + 2;  // after the indent
    return TextWriter(start, start + MAX_COMPOSED_LINE);
}
// The rare ends of a composed line, out of line so that the common end
// saves no registers: a line composed in the spare line is written as any
// other line; a line that opens the code section moves up behind the
// directive.
[[gnu::noinline]] void endCodeLineAside(std::string_view text);
// Inlined at every use, as beginCodeLine is. Nothing is written while a
// line is composed, so the room left in the buffer still tells where
// beginCodeLine put it: in the buffer, right after the room for its
// indent, or in the spare line.
[[gnu::always_inline]] inline void endCodeLine(const TextWriter& line) {
    const StageScope stageScope(Stage::TEXT);
    const std::string_view text = line.view();
    if (OUTPUT_BUFFER_SIZE - writer.file.used < COMPOSED_LINE_ROOM || writer.section != SECTION_CODE) {
        endCodeLineAside(text);
        return;
    }
    char* start = pendingOutput.data() + writer.file.used;
    copyText(start, "  ");
    copyText(start + 2 + text.size(), "\r\n");
    writer.file.used += 2 + text.size() + 2;
}
// A code line joined from `parts` (texts of any kind), composed where it
// will stand (beginCodeLine). It is inlined at every use, so that a part
// that is a literal is copied as a text of known length. The parts are
// bounded far below MAX_COMPOSED_LINE: mnemonics, register names, labels
// and numbers.
template <typename... Parts>
[[gnu::always_inline]] inline void emitCode(const Parts&... parts) {
    TextWriter line = beginCodeLine();
    (line.append(std::string_view(parts)), ...);
    endCodeLine(line);
}
void emitDataLine(std::string_view text);
Label newLabel();
// Appends the name of `label` ("@" and its number) to `out`.
void writeLabelName(TextWriter& out, Label label);
// The name of procedure k's frame-size equate: "@STACK" + k.
std::string frameSizeName(FunctionId procedure);
void emitLabel(Label label);
// An unconditional jump to `label`.
void emitJump(Label label);
// A jump line: `mnemonic` ("jns " and the like) and the name of `label`.
void emitJumpTo(std::string_view mnemonic, Label label);
std::string_view pointerSizeText(int32_t sizeInBytes);

}  // namespace sbc
