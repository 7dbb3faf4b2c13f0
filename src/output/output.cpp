#include "output/output.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "error/diagnostics.h"
#include "support/stage_times.h"
#include "support/text.h"

namespace sbc {

std::array<char, OUTPUT_BUFFER_SIZE> pendingOutput{};

namespace {

// A code line composed while the buffer has too little room left for the
// longest one: it is written as any other line when it ends.
std::array<char, MAX_COMPOSED_LINE> spareLine{};

constexpr std::string_view INDENT = "  ";
constexpr std::string_view LINE_END = "\r\n";
// The directive line that switches to the code section.
constexpr std::string_view CODE_DIRECTIVE = "  .CODE\r\n";
// beginCodeLine (output.h) counts with these sizes.
static_assert(INDENT.size() == 2);
static_assert(COMPOSED_LINE_ROOM == CODE_DIRECTIVE.size() + INDENT.size() + MAX_COMPOSED_LINE + LINE_END.size());

[[noreturn]] void writeFailed(int error) {
    writer.file.failed = true;
    reportFileError(concat("Error writing ", writer.file.name), error);
}

// A program larger than an executable can hold: an error of the program.
[[noreturn]] void programTooLarge() {
    reportError("Program too large for an executable: more than 64 KB of code.");
}

void flushBuffer(bool reportFailure) {
    const StageScope stageScope(Stage::WRITE);
    if (writer.executable) {
        try {
            writer.assembler.addText(std::string_view(pendingOutput.data(), writer.file.used));
        } catch (const ProgramTooLarge&) {
            writer.file.used = 0;
            programTooLarge();
        }
        writer.file.used = 0;
        return;
    }
    if (writer.file.file == nullptr || writer.file.failed) {
        writer.file.used = 0;
        return;
    }
    if (writer.file.used == 0) return;
    errno = 0;
    size_t written = std::fwrite(pendingOutput.data(), 1, writer.file.used, writer.file.file);
    int error = errno;
    bool complete = written == writer.file.used && std::fflush(writer.file.file) == 0;
    if (!complete && error == 0) error = errno;
    writer.file.used = 0;
    if (!complete) {
        writer.file.failed = true;
        if (reportFailure) writeFailed(error);
    }
}

void put(std::string_view text) {
    while (!text.empty()) {
        if (writer.file.used == pendingOutput.size()) flushBuffer(true);
        size_t room = pendingOutput.size() - writer.file.used;
        size_t n = text.size() < room ? text.size() : room;
        std::memcpy(pendingOutput.data() + writer.file.used, text.data(), n);
        writer.file.used += n;
        text.remove_prefix(n);
    }
}

// Room for `n` more characters at the end of the buffer, or null when the
// line has to go through put piece by piece.
char* room(size_t n) {
    if (pendingOutput.size() - writer.file.used < n) {
        flushBuffer(true);
        if (pendingOutput.size() < n) return nullptr;
    }
    return pendingOutput.data() + writer.file.used;
}

// Every character in lower case, by character code: a line longer than the
// buffer is lowered one character at a time.
constexpr std::array<char, 256> LOWER_CASE = [] {
    std::array<char, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        const auto c = static_cast<char>(static_cast<unsigned char>(i));
        table[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return table;
}();

char toLower(char c) { return LOWER_CASE[static_cast<unsigned char>(c)]; }

// The characters of `block` (of the width of Word) in lower case, all at
// once: with x the characters less their top bits, x + 0x3F has a
// character's top bit set from 'A' upwards and x + 0x25 from the character
// after 'Z' upwards (neither sum carries into the next character). A
// character between the two that has no top bit of its own is a capital
// letter, and gets 0x20 added: its small letter.
template <typename Word>
constexpr Word lowerCaseWord(Word block) {
    constexpr auto EACH = static_cast<Word>(static_cast<Word>(~Word{0}) / 0xFF);  // one in every character
    const auto x = static_cast<Word>(block & (0x7F * EACH));
    const auto capitals = static_cast<Word>((x + 0x3F * EACH) & ~(x + 0x25 * EACH) & ~block & (0x80 * EACH));
    return static_cast<Word>(block | capitals >> 2);
}

// Copies the characters at `in`, as many as Word has bytes, to `out` in
// lower case.
template <typename Word>
[[gnu::always_inline]] inline void lowerBlock(char* out, const char* in) {
    Word block;
    std::memcpy(&block, in, sizeof block);
    block = lowerCaseWord(block);
    std::memcpy(out, &block, sizeof block);
}

// Sixteen characters as one value of the vector types of GCC and Clang:
// each operation on it works on all sixteen characters at once. They are
// taken as unsigned, so that the subtraction below wraps around.
using SixteenCharacters = unsigned char __attribute__((vector_size(16)));

// Copies the sixteen characters at `in` to `out` in lower case. A
// character less 'A' is below 26, as an unsigned number, for a capital
// letter only: one subtraction and one comparison tell the capitals, and
// the comparison gives every bit set in the character of each capital and
// none in the others. Of that mask only the bit that makes a capital
// letter its small letter is added to the characters.
[[gnu::always_inline]] inline void lowerSixteen(char* out, const char* in) {
    SixteenCharacters block;
    std::memcpy(&block, in, sizeof block);
    const auto capitals = reinterpret_cast<SixteenCharacters>(static_cast<SixteenCharacters>(block - 'A') < 26);
    block |= capitals & ('a' - 'A');
    std::memcpy(out, &block, sizeof block);
}

// Copies `piece` to `out` in lower case and returns the end of the copy.
// The echo of every statement goes through here, so the characters are
// lowered in blocks of a fixed size, as copyText copies them: a piece of
// 16 characters or more in blocks of 16, the last of which ends with the
// piece and may overlap the one before it (the overlap is read again from
// the piece, and lowering a character twice changes nothing); a shorter
// piece as two blocks of 8, 4 or 2 characters that overlap in the middle.
char* copyLowerCase(char* out, std::string_view piece) {
    const char* in = piece.data();
    const size_t n = piece.size();
    if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16) lowerSixteen(out + i, in + i);
        lowerSixteen(out + n - 16, in + n - 16);
    } else if (n >= 8) {
        lowerBlock<uint64_t>(out, in);
        lowerBlock<uint64_t>(out + n - 8, in + n - 8);
    } else if (n >= 4) {
        lowerBlock<uint32_t>(out, in);
        lowerBlock<uint32_t>(out + n - 4, in + n - 4);
    } else if (n >= 2) {
        lowerBlock<uint16_t>(out, in);
        lowerBlock<uint16_t>(out + n - 2, in + n - 2);
    } else if (n == 1) {
        *out = toLower(*in);
    }
    return out + n;
}

// Appends `piece` at `out`, in lower case with `lower`; returns the end.
template <bool lower>
[[gnu::always_inline]] inline char* copyPiece(char* out, std::string_view piece) {
    if constexpr (lower) {
        return copyLowerCase(out, piece);
    } else {
        return copyText(out, piece);
    }
}

// One line: `lead`, the pieces (in lower case with `lower`) and the line
// end, copied into the buffer in one go. Most lines are code lines, so the
// choice of case is made at compile time.
template <bool lower>
void putPieces(std::string_view lead, const std::string_view* pieces, size_t count) {
    const StageScope stageScope(Stage::TEXT);
    size_t length = lead.size() + 2;
    for (size_t i = 0; i < count; ++i) length += pieces[i].size();
    char* out = room(length);
    if (out == nullptr) {
        // A line longer than the buffer goes through it character by character.
        put(lead);
        for (size_t i = 0; i < count; ++i) {
            for (char c : pieces[i]) {
                const char converted = lower ? toLower(c) : c;
                put(std::string_view(&converted, 1));
            }
        }
        put("\r\n");
        return;
    }
    out = copyText(out, lead);
    for (size_t i = 0; i < count; ++i) out = copyPiece<lower>(out, pieces[i]);
    out[0] = '\r';
    out[1] = '\n';
    writer.file.used += length;
}

void enterCodeSection() {
    if (writer.section != SECTION_CODE) {
        writeOutputLine(".CODE");
        writer.section = SECTION_CODE;
    }
}

// "jmp @12" and the like: `lead` and the label's name, composed as any
// code line. The way of a label line that cannot be written straight into
// the buffer (labelLineStart).
[[gnu::noinline]] void composeLabelLine(std::string_view lead, Label label, std::string_view tail) {
    TextWriter line = beginCodeLine();
    line.append(lead);
    writeLabelName(line, label);
    line.append(tail);
    endCodeLine(line);
}

// The room a label line may take in the buffer: the indent, a mnemonic of
// up to MAX_JUMP_MNEMONIC characters, "@", the ten digits of the largest
// label number, and the block of its end.
constexpr size_t MAX_JUMP_MNEMONIC = 8;
constexpr size_t LABEL_LINE_ROOM = 32;
static_assert(INDENT.size() + MAX_JUMP_MNEMONIC + 1 + 10 + 4 <= LABEL_LINE_ROOM);

// Where the next label line starts in the buffer, when it can be written
// there straight away: with room for the longest and the code section
// open. Null otherwise, and the line is composed as any other.
char* labelLineStart() {
    if (pendingOutput.size() - writer.file.used < LABEL_LINE_ROOM || writer.section != SECTION_CODE) return nullptr;
    return pendingOutput.data() + writer.file.used;
}

// What ends a label line after the number, as a block of four characters:
// ":" and the line end after a label's own name, the line end after a jump's.
constexpr auto LABEL_END = BlockText<4>::of(":\r\n");
constexpr auto JUMP_END = BlockText<4>::of("\r\n");

// Ends the label line whose text before the number (the indent, a
// mnemonic and "@") ends at `out`: the label's number and `end`. The line
// counts as written from here.
void endLabelLine(char* out, Label label, const BlockText<4>& end) {
    out = writeUnsignedDigits(out, static_cast<uint32_t>(raw(label)));
    std::memcpy(out, end.chars.data(), end.chars.size());
    writer.file.used = static_cast<size_t>(out + end.size - pendingOutput.data());
}

// A label line with a text before the number that is known in advance
// (the indent, a mnemonic and "@"), as a block of eight characters.
void emitLabelLine(const BlockText<8>& lead, Label label, const BlockText<4>& end) {
    const StageScope stageScope(Stage::TEXT);
    char* out = labelLineStart();
    if (out == nullptr) {
        // The composed line takes the mnemonic alone (the lead less the
        // indent and "@") and what ends it before the line end.
        const std::string_view mnemonic = lead.view().substr(INDENT.size(), lead.size - INDENT.size() - 1);
        composeLabelLine(mnemonic, label, end.view().substr(0, end.size - LINE_END.size()));
        return;
    }
    std::memcpy(out, lead.chars.data(), lead.chars.size());
    endLabelLine(out + lead.size, label, end);
}

}  // namespace

void openOutput(std::FILE* file, std::string name) {
    writer.file.file = file;
    writer.file.name = std::move(name);
    writer.file.used = 0;
    writer.file.failed = false;
}

void closeOutput(bool reportFailure) {
    if (writer.file.file == nullptr) return;
    flushBuffer(false);
    bool failed = writer.file.failed;
    int error = errno;
    errno = 0;
    if (std::fclose(writer.file.file) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    writer.file.file = nullptr;
    if (failed && reportFailure) writeFailed(error);
}

std::vector<uint8_t> assembleExecutable() {
    flushBuffer(true);
    try {
        return executableImage(writer.assembler.finish());
    } catch (const ProgramTooLarge&) {
        programTooLarge();
    } catch (const EncodeError& e) {
        diagnostics.console << "sbc: cannot encode " << e.what() << '\n';
        reportInternalError(12400);
    }
}

void writeRawLowerCaseLine(std::string_view lead, std::string_view text) { putPieces<true>(lead, &text, 1); }

namespace {

// The most of a statement that one comment line of its echo holds, after
// its ";".
constexpr size_t ECHO_PART = MAX_OUTPUT_LINE - 1;
static_assert(ECHO_PART + 5 <= OUTPUT_BUFFER_SIZE, "an echo line always has room in the buffer");

// One line of an echo: `lead`, `part` in lower case and the line end. The
// line is far shorter than the buffer, so room() always gives room for it;
// inlined at both calls, so that the lead is copied as a text of known
// length.
[[gnu::always_inline]] inline void writeEchoLine(std::string_view lead, std::string_view part) {
    char* out = room(lead.size() + part.size() + LINE_END.size());
    out = copyText(out, lead);
    out = copyLowerCase(out, part);
    copyText(out, LINE_END);
    writer.file.used += lead.size() + part.size() + LINE_END.size();
}

}  // namespace

void writeStatementEcho(const char* text, size_t length) {
    const StageScope stageScope(Stage::TEXT);
    // The empty line and the first comment line go out in one piece: the
    // first line's end leads the second.
    size_t part = std::min(length, ECHO_PART);
    writeEchoLine("\r\n;", std::string_view(text, part));
    for (size_t written = part; written < length; written += part) {
        part = std::min(length - written, ECHO_PART);
        writeEchoLine(";", std::string_view(text + written, part));
    }
}

void writeOutputLine(std::string_view text) { putPieces<false>("  ", &text, 1); }

void emitCodeLine(std::string_view text) {
    if (text.size() > MAX_COMPOSED_LINE) {
        emitCodePieces(&text, 1);
        return;
    }
    TextWriter line = beginCodeLine();
    line.append(text);
    endCodeLine(line);
}

void emitCodePieces(const std::string_view* pieces, size_t count) {
    enterCodeSection();
    putPieces<false>("  ", pieces, count);
}

TextWriter beginSpareLine() { return TextWriter(spareLine.data(), spareLine.data() + spareLine.size()); }

void endCodeLineAside(std::string_view text) {
    if (pendingOutput.size() - writer.file.used < COMPOSED_LINE_ROOM) {
        emitCodePieces(&text, 1);  // composed in the spare line
        return;
    }
    char* start = pendingOutput.data() + writer.file.used;
    std::memmove(start + CODE_DIRECTIVE.size() + INDENT.size(), text.data(), text.size());
    start = copyText(start, CODE_DIRECTIVE);
    writer.section = SECTION_CODE;
    char* out = copyText(start, INDENT) + text.size();
    out = copyText(out, LINE_END);
    writer.file.used = static_cast<size_t>(out - pendingOutput.data());
}

void emitDataLine(std::string_view text) {
    if (writer.section != SECTION_DATA) {
        writeOutputLine(".DATA");
        writer.section = SECTION_DATA;
    }
    writeOutputLine(text);
}

Label newLabel() {
    // Label numbers are never reused; the counter wraps only after 2^31
    // labels, far beyond any source this compiler can read.
    writer.labelCounter = Label{static_cast<int32_t>(static_cast<uint32_t>(raw(writer.labelCounter)) + 1u)};
    return writer.labelCounter;
}

void writeLabelName(TextWriter& out, Label label) { out.append('@').appendDigits(raw(label)); }

std::string frameSizeName(FunctionId procedure) { return concat("@STACK", std::to_string(raw(procedure))); }

void emitLabel(Label label) {
    constexpr auto lead = BlockText<8>::of(INDENT, "@");
    emitLabelLine(lead, label, LABEL_END);
}

void emitJump(Label label) {
    constexpr auto lead = BlockText<8>::of(INDENT, "jmp @");
    emitLabelLine(lead, label, JUMP_END);
}

void emitJumpTo(std::string_view mnemonic, Label label) {
    const StageScope stageScope(Stage::TEXT);
    char* out = labelLineStart();
    if (out == nullptr || mnemonic.size() > MAX_JUMP_MNEMONIC) {
        composeLabelLine(mnemonic, label, {});
        return;
    }
    out = copyText(out, INDENT);
    const size_t n = mnemonic.size();
    if (n - 2 <= 2) {
        // A conditional jump ("je ", "jne "): two and four characters are
        // both copied as two pairs, the second ending with the mnemonic
        // (for three they overlap), so that the mix of lengths takes no
        // decision.
        std::memcpy(out, mnemonic.data(), 2);
        std::memcpy(out + n - 2, mnemonic.data() + n - 2, 2);
        out += n;
    } else {
        out = copyText(out, mnemonic);
    }
    *out++ = '@';
    endLabelLine(out, label, JUMP_END);
}

namespace {

// The size prefixes of memory operands by size in bytes; empty for a size
// that an operand cannot have.
constexpr std::array<std::string_view, 5> POINTER_SIZE_TEXTS = {"", "byte ptr", "word ptr", "", "dword ptr"};

}  // namespace

std::string_view pointerSizeText(int32_t sizeInBytes) {
    // Looked up rather than chosen by a switch: every memory operand asks.
    const auto size = static_cast<uint32_t>(sizeInBytes);
    // Unreachable from a program: every operand whose text is written has 1, 2
    // or 4 bytes (a DOUBLE is refused before, with the message of different types).
    if (size >= POINTER_SIZE_TEXTS.size() || POINTER_SIZE_TEXTS[size].empty()) reportInternalError(12343);
    return POINTER_SIZE_TEXTS[size];
}

}  // namespace sbc
