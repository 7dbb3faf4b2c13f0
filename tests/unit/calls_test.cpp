#include "support.h"

#include "codegen/generators.h"
#include "expressions/equation.h"
#include "expressions/operands.h"

namespace sbc {
namespace {

// A BYTE argument is pushed as the word of its register's family. Whole
// programs reach only some of the eight byte registers at the moment of a
// push, so every one is tried here on a hand-built argument.
class ArgumentPushTest : public CompilerTest {
protected:
    // The list [pass, value] in group 1, the value a BYTE held in `byte`.
    RecordIndex byteArgumentIn(Register byte) {
        equation.records.fill(EquationRecord{});
        clearRegisterStates();
        rec(RecordIndex{1}).kind = KIND_SUB_EQUATION;
        rec(RecordIndex{1}).first = RecordIndex{2};
        rec(RecordIndex{1}).prev = rec(RecordIndex{1}).next = NO_RECORD;
        rec(RecordIndex{2}).kind = KIND_OPERATOR;
        rec(RecordIndex{2}).id = static_cast<int16_t>(OP_PASS);
        rec(RecordIndex{2}).typeId = TYPE_BYTE;
        rec(RecordIndex{2}).prev = NO_RECORD;
        rec(RecordIndex{2}).next = RecordIndex{3};
        rec(RecordIndex{2}).parent = RecordIndex{1};
        rec(RecordIndex{3}).typeId = TYPE_BYTE;
        rec(RecordIndex{3}).prev = RecordIndex{2};
        rec(RecordIndex{3}).next = NO_RECORD;
        rec(RecordIndex{3}).parent = RecordIndex{1};
        bindRegister(byte, RecordIndex{3});
        return RecordIndex{2};
    }
};

TEST_F(ArgumentPushTest, EveryByteRegisterIsWidenedInItsOwnFamily) {
    const struct {
        Register byte;
        const char* lines;
    } table[] = {
        {REG_AL, "  xor ah,ah\n  push ax\n"},    {REG_BL, "  xor bh,bh\n  push bx\n"},
        {REG_CL, "  xor ch,ch\n  push cx\n"},    {REG_DL, "  xor dh,dh\n  push dx\n"},
        {REG_AH, "  movzx ax,ah\n  push ax\n"},  {REG_BH, "  movzx bx,bh\n  push bx\n"},
        {REG_CH, "  movzx cx,ch\n  push cx\n"},  {REG_DH, "  movzx dx,dh\n  push dx\n"},
    };
    std::string expected = "  .CODE\n";
    for (const auto& row : table) {
        generateArgumentPush(byteArgumentIn(row.byte));
        expected += row.lines;
        // Everything pushed is released, the list and its group are gone.
        for (int16_t n = registerNumber(REG_AX); n <= registerNumber(REG_EDX); ++n) {
            EXPECT_EQ(inUseState(registerFromNumber(n)), 0) << registerName(row.byte);
        }
        EXPECT_EQ(rec(RecordIndex{1}).kind, KIND_FREE);
    }
    EXPECT_EQ(output(), expected);
}

}  // namespace
}  // namespace sbc
