// The assembler of sbc --exe against encodings worked out by hand from the
// processor's opcode and ModRM tables, and the MZ header it packs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder/encoder.h"

namespace sbc {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t STARTUP = 18;  // the start-up's bytes before the first line

// The program head as sbc writes it, three data labels (_X dw at DGROUP
// 400h, _B db at 402h, _D dd at 403h: after the 1024-byte stack) and the
// lines; the code after the start-up.
AssembledProgram assemble(const std::vector<std::string>& lines, bool processor386 = true) {
    Assembler assembler;
    assembler.addText("\r\n  ; Start up code\r\n  .MODEL MEDIUM\r\n");
    if (processor386) assembler.addLine("  .386");
    assembler.addText("  .STACK\r\n  .DATA\r\n  _X dw 0\r\n  _B db 0\r\n  _D dd 0\r\n  .CODE\r\n  .STARTUP\r\n");
    for (const auto& line : lines) assembler.addLine(line);
    assembler.addLine("  @STACK1 EQU 6");
    assembler.addLine("  END");
    return assembler.finish();
}

Bytes codeOf(const std::vector<std::string>& lines) {
    const AssembledProgram program = assemble(lines);
    return Bytes(program.code.begin() + STARTUP, program.code.end());
}

struct Form {
    const char* line;
    Bytes bytes;
};

TEST(Encoder, EachInstructionFormHasItsEncoding) {
    const Form forms[] = {
        // mov: register to register (the to-register form), immediates, the
        // accumulator's direct forms, every addressing form sbc writes
        {"mov ax,bx", {0x8B, 0xC3}},
        {"mov cl,dl", {0x8A, 0xCA}},
        {"mov ax,4C00h", {0xB8, 0x00, 0x4C}},
        {"mov bl, -1", {0xB3, 0xFF}},
        {"mov _X, 5", {0xC7, 0x06, 0x00, 0x04, 0x05, 0x00}},
        {"mov ax,_X", {0xA1, 0x00, 0x04}},
        {"mov _X,bx", {0x89, 0x1E, 0x00, 0x04}},
        {"mov al,_B", {0xA0, 0x02, 0x04}},
        {"mov _D,eax", {0x66, 0xA3, 0x03, 0x04}},
        {"mov dword ptr[_X], 1", {0x66, 0xC7, 0x06, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00}},
        {"mov word ptr[bp+ 6],ax", {0x89, 0x46, 0x06}},
        {"mov ax,word ptr[bp- 2]", {0x8B, 0x46, 0xFE}},
        {"mov ax,word ptr[bp+ 200]", {0x8B, 0x86, 0xC8, 0x00}},
        {"mov ax,word ptr[bp-@STACK1+ 2]", {0x8B, 0x46, 0xFC}},
        {"mov ax,word ptr[_X+di]", {0x8B, 0x85, 0x00, 0x04}},
        {"mov ax,word ptr[_X+di+ 2]", {0x8B, 0x85, 0x02, 0x04}},
        {"mov word ptr[_X+si],cx", {0x89, 0x8C, 0x00, 0x04}},
        {"mov ax,word ptr[bp+di+-4]", {0x8B, 0x43, 0xFC}},
        {"mov byte ptr[di], 45", {0xC6, 0x05, 0x2D}},
        {"mov dx,offset _D", {0xBA, 0x03, 0x04}},
        // arithmetic: sign-extended byte immediates, the accumulator forms
        {"add ax, 5", {0x83, 0xC0, 0x05}},
        {"add ax,1000", {0x05, 0xE8, 0x03}},
        {"add bx,1000", {0x81, 0xC3, 0xE8, 0x03}},
        {"add al, 5", {0x04, 0x05}},
        {"add ax,-3", {0x83, 0xC0, 0xFD}},
        {"and ax,0FFFFh", {0x83, 0xE0, 0xFF}},
        {"cmp eax,80000000h", {0x66, 0x3D, 0x00, 0x00, 0x00, 0x80}},
        {"sub sp,@STACK1", {0x83, 0xEC, 0x06}},
        {"xor dx,dx", {0x33, 0xD2}},
        {"or ax,word ptr[_X]", {0x0B, 0x06, 0x00, 0x04}},
        {"cmp word ptr[bp- 2], -1", {0x83, 0x7E, 0xFE, 0xFF}},
        {"cmp _X,ax", {0x39, 0x06, 0x00, 0x04}},
        {"sub eax,_D", {0x66, 0x2B, 0x06, 0x03, 0x04}},
        {"test ax,ax", {0x85, 0xC0}},
        // one-operand groups
        {"imul word ptr[bp+ 4]", {0xF7, 0x6E, 0x04}},
        {"idiv cx", {0xF7, 0xF9}},
        {"div ecx", {0x66, 0xF7, 0xF1}},
        {"mul ecx", {0x66, 0xF7, 0xE1}},
        {"neg al", {0xF6, 0xD8}},
        {"not eax", {0x66, 0xF7, 0xD0}},
        {"inc ax", {0x40}},
        {"dec si", {0x4E}},
        {"inc eax", {0x66, 0x40}},
        {"dec bl", {0xFE, 0xCB}},
        // the stack
        {"push ax", {0x50}},
        {"push eax", {0x66, 0x50}},
        {"push 5", {0x6A, 0x05}},
        {"push -300", {0x68, 0xD4, 0xFE}},
        {"push _X", {0xFF, 0x36, 0x00, 0x04}},
        {"push dword ptr[bp- 4]", {0x66, 0xFF, 0x76, 0xFC}},
        {"pop bp", {0x5D}},
        // shifts, widening, the 386 multiplications
        {"shl ax, 1", {0xD1, 0xE0}},
        {"sar dx, 3", {0xC1, 0xFA, 0x03}},
        {"shl bl, 2", {0xC0, 0xE3, 0x02}},
        {"movsx eax,ax", {0x66, 0x0F, 0xBF, 0xC0}},
        {"movsx eax,_B", {0x66, 0x0F, 0xBE, 0x06, 0x02, 0x04}},
        {"movzx ax,al", {0x0F, 0xB6, 0xC0}},
        {"imul eax,ecx", {0x66, 0x0F, 0xAF, 0xC1}},
        {"imul ax,bx,10", {0x6B, 0xC3, 0x0A}},
        {"imul ax,bx,1000", {0x69, 0xC3, 0xE8, 0x03}},
        // no operands, and the ends
        {"cwd", {0x99}},
        {"cdq", {0x66, 0x99}},
        {"cbw", {0x98}},
        {"int 21h", {0xCD, 0x21}},
        {"retf 4", {0xCA, 0x04, 0x00}},
        {"retf", {0xCB}},
        {"ret", {0xC3}},
    };
    for (const Form& form : forms) {
        EXPECT_EQ(codeOf({std::string("  ") + form.line}), form.bytes) << form.line;
    }
}

TEST(Encoder, BranchesAreShortWithinReachAndNearBeyond) {
    const auto nops = [](int n) { return std::vector<std::string>(static_cast<size_t>(n), "  nop"); };
    const auto with = [](std::vector<std::string> head, std::vector<std::string> body, std::vector<std::string> tail) {
        head.insert(head.end(), body.begin(), body.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // 127 bytes ahead: short; 128: the 0F 8x near form.
    Bytes code = codeOf(with({"  jz @1"}, nops(127), {"  @1:"}));
    EXPECT_EQ(Bytes(code.begin(), code.begin() + 2), (Bytes{0x74, 0x7F}));
    code = codeOf(with({"  jz @1"}, nops(128), {"  @1:"}));
    EXPECT_EQ(Bytes(code.begin(), code.begin() + 4), (Bytes{0x0F, 0x84, 0x80, 0x00}));
    code = codeOf(with({"  jmp @1"}, nops(200), {"  @1:"}));
    EXPECT_EQ(Bytes(code.begin(), code.begin() + 3), (Bytes{0xE9, 0xC8, 0x00}));
    // Backwards: the jump's own length counts (128 = 126 nops and the 2 of jnz).
    code = codeOf(with({"  @1:"}, nops(126), {"  jnz @1"}));
    EXPECT_EQ(Bytes(code.end() - 2, code.end()), (Bytes{0x75, 0x80}));
    code = codeOf(with({"  @1:"}, nops(127), {"  jnz @1"}));
    EXPECT_EQ(Bytes(code.end() - 4, code.end()), (Bytes{0x0F, 0x85, 0x7D, 0xFF}));
    // A jump that grows pushes a backward one over it, which only just
    // reached, out of reach too: jmp @2 (126 + 2 ahead) grows, and jmp @1
    // (128 back) then needs 129.
    code = codeOf(with(with({"  @1:", "  jmp @2"}, nops(124), {"  jmp @1"}), nops(2), {"  @2:"}));
    EXPECT_EQ(Bytes(code.begin(), code.begin() + 3), (Bytes{0xE9, 0x81, 0x00}));
    EXPECT_EQ(Bytes(code.begin() + 127, code.begin() + 130), (Bytes{0xE9, 0x7E, 0xFF}));
    EXPECT_EQ(codeOf({"  jcxz @1", "  nop", "  @1:"}), (Bytes{0xE3, 0x01, 0x90}));
    EXPECT_EQ(codeOf({"  call $P", "  $P:", "  ret"}), (Bytes{0xE8, 0x00, 0x00, 0xC3}));
    // A far call: offset and the code segment (0 before relocation), and a
    // relocation for the segment word.
    const AssembledProgram program = assemble({"  call far ptr _P", "  _P:", "  retf"});
    EXPECT_EQ(Bytes(program.code.begin() + STARTUP, program.code.end()),
              (Bytes{0x9A, STARTUP + 5, 0x00, 0x00, 0x00, 0xCB}));
    EXPECT_EQ(program.codeRelocations, (std::vector<uint16_t>{1, STARTUP + 3}));
}

TEST(Encoder, UnknownOrWrongLinesAreRefused) {
    const char* wrong[] = {
        "mov ax,bl",              // sizes differ
        "mov _B,ax",              // a byte label with a word register
        "frob ax",                // no such instruction
        "mov ax,word ptr[eax]",   // no 32-bit addressing
        "mov ax,word ptr[bx+bp]", // two bases
        "jmp @9",                 // no such label
        "mov _X, 70000",          // beyond a word
        "mov ax",                 // an operand missing
        "inc word ptr",           // a size without memory
        "mov ax,bx cx",           // two terms without an operator
        "jcxz @1",                // beyond a short jump (below)
        "mov byte ptr[di],_B",    // two memory operands
        "inc [di]",               // memory of no size
    };
    for (const char* line : wrong) {
        std::vector<std::string> lines = {std::string("  ") + line};
        if (std::string(line) == "jcxz @1") {
            lines.insert(lines.end(), 200, "  nop");
            lines.push_back("  @1:");
        }
        EXPECT_THROW(codeOf(lines), EncodeError) << line;
    }
    EXPECT_THROW(assemble({"  mov eax,1"}, false), EncodeError) << "32 bits before .386";
    EXPECT_THROW(assemble({"  cdq"}, false), EncodeError) << "cdq before .386";
}

TEST(Encoder, DataLinesAndEquates) {
    Assembler assembler;
    for (const char* line : {"  .MODEL MEDIUM", "  .386", "  .STACK", "  .CODE", "  .STARTUP", "  mov ax,_W",
                             "  mov bx,offset $T1", "  $TEMPVARSIZE equ 3", "  .DATA", "  _W dw -2",
                             "  $T1 db 72,105", "  $_temp_data db $TEMPVARSIZE dup (7)", "  _L dd 0FFFFFFFFh", "  END"}) {
        assembler.addLine(line);
    }
    const AssembledProgram program = assembler.finish();
    // Data used before its line is known: _W at 400h, $T1 at 402h.
    EXPECT_EQ(Bytes(program.code.begin() + STARTUP, program.code.end()), (Bytes{0xA1, 0x00, 0x04, 0xBB, 0x02, 0x04}));
    EXPECT_EQ(program.data, (Bytes{0xFE, 0xFF, 72, 105, 7, 7, 7, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Executable, HeaderRelocationsAndImage) {
    const AssembledProgram program = assemble({"  call far ptr _P", "  mov ax,4C00h", "  int 21h", "  _P:", "  retf"});
    // 18 + 5 + 3 + 2 + 1 = 29 code bytes: DGROUP at paragraph 2.
    ASSERT_EQ(program.code.size(), 29u);
    EXPECT_EQ(program.code[1], 2);  // mov dx,DGROUP before relocation
    EXPECT_EQ(program.code[2], 0);
    const Bytes exe = executableImage(program);
    const auto word = [&exe](size_t at) { return exe[at] | exe[at + 1] << 8; };
    // The header: 1Ch bytes and two relocations, 36 bytes rounded up to 48;
    // then 32 bytes of code, 1024 of stack and 16 of data (7 rounded up).
    const size_t size = 48 + 32 + 1024 + 16;
    ASSERT_EQ(exe.size(), size);
    EXPECT_EQ(exe[0], 'M');
    EXPECT_EQ(exe[1], 'Z');
    EXPECT_EQ(word(2), size % 512);
    EXPECT_EQ(word(4), (size + 511) / 512);
    EXPECT_EQ(word(6), 2);       // relocations
    EXPECT_EQ(word(8), 3);       // header paragraphs
    EXPECT_EQ(word(0x0E), 2);    // SS: DGROUP
    EXPECT_EQ(word(0x10), 1024); // SP: the stack's top
    EXPECT_EQ(word(0x14), 0);    // IP: .STARTUP
    EXPECT_EQ(word(0x16), 0);    // CS
    EXPECT_EQ(word(0x18), 0x1C); // the relocation table
    EXPECT_EQ(word(0x1C), 1);    // the start-up's DGROUP word
    EXPECT_EQ(word(0x1E), 0);
    EXPECT_EQ(word(0x20), STARTUP + 3);  // the far call's segment word
    EXPECT_EQ(word(0x22), 0);
    EXPECT_EQ(Bytes(exe.begin() + 48, exe.begin() + 48 + 29), program.code);
    EXPECT_EQ(Bytes(exe.begin() + 48 + 32 + 1024, exe.end()), Bytes(16, 0));  // _X, _B, _D
}

}  // namespace
}  // namespace sbc
