// The built-in assembler of sbc --exe: it reads the assembly text that the
// writer produces, line by line, and turns it into a DOS executable (MZ),
// as a MASM-compatible assembler and linker would. It knows exactly the
// lines sbc writes; any other line is refused with an EncodeError, never
// turned into wrong bytes.
//
// The executable's layout: the code segment from paragraph 0 of the image,
// then DGROUP at the next paragraph: the stack (.STACK, 1024 bytes by
// default) from offset 0, then .DATA, as the emulator's flat image of
// tests/exec has it. The header's SS:SP is DGROUP and the stack's size; the
// start-up code of .STARTUP is the usual one: DS = DGROUP, SS = DGROUP and
// SP moved by the stack's distance from DGROUP (none here), so that SS:SP
// points at the stack's top within DGROUP. Every segment word (the DGROUP
// of the start-up, the code segment of each far call) has a relocation.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sbc {

// A line the assembler does not know or cannot encode.
struct EncodeError : std::runtime_error {
    EncodeError(int32_t line, const std::string& text, const std::string& why);
    int32_t lineNumber;
};

// A program whose code or data does not fit the one segment each that an
// executable of the medium model has: a fault of the program, not of the
// lines.
struct ProgramTooLarge : EncodeError {
    using EncodeError::EncodeError;
};

// The most lines that can still make an executable: every instruction and
// data line takes a byte at least, and the code and the data group each
// hold 64 KB. Beyond it the program is too large, and the lines are not
// kept, so that memory stays bounded however long the source.
constexpr size_t MAX_ASSEMBLED_LINES = 2 * 0x10000;

// The assembled program, before it is packed into the executable.
struct AssembledProgram {
    std::vector<uint8_t> code;              // the code segment
    std::vector<uint8_t> data;              // .DATA, from DGROUP offset stackSize
    std::vector<uint16_t> codeRelocations;  // code offsets of segment words
    uint16_t entry = 0;                     // the offset of .STARTUP
    uint16_t stackSize = 1024;              // .STACK
    // DGROUP's paragraph relative to the code segment, which segment words
    // of DGROUP hold before relocation.
    uint16_t dgroupParagraph() const { return static_cast<uint16_t>((code.size() + 15) / 16); }
};

class Assembler {
public:
    // One line of text, without its line end.
    void addLine(std::string_view line);
    // Text of any length: split into lines at LF (a CR before it is dropped);
    // an unfinished last line waits for the next piece. Comment lines (the
    // echo of the statements) are not kept; ProgramTooLarge past
    // MAX_ASSEMBLED_LINES.
    void addText(std::string_view text);
    // Resolves the labels and encodes every line.
    AssembledProgram finish();

private:
    std::string pending_;
    std::vector<std::string> lines_;
};

// The executable file: the MZ header with its relocations, then the image.
std::vector<uint8_t> executableImage(const AssembledProgram& program);

}  // namespace sbc
