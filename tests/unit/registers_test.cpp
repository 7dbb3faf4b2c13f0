/*
 * Checks how values are placed in registers, moved between them, spilled to the temporary area and
 * written as assembly operands. Most tests fill numbered equation records by hand, bind or load
 * them into registers, then compare register states, records, assembly text and console text. The
 * register and record tables are global, so the fixture resets them before each of its tests.
 * Since output() ends the output, it comes after the calls that write code.
 */
#include "support.h"

#include <cstdint>

#include "codegen/power_of_two.h"
#include "expressions/equation.h"
#include "expressions/operands.h"
#include "symbols/entities.h"

namespace sbc {
namespace {

class RegistersTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        // value() sets just three fields of a record and relies on this fill for the others.
        equation.records.fill(EquationRecord{});
        clearRegisterStates();
    }
    // A record holding an INTEGER (or other) value in no register yet.
    RecordIndex value(int16_t n, TypeId typeId = TYPE_INTEGER) {
        // The caller picks the index, so values that live together in a test need different
        // numbers. The stored 7 is a filler that the register tests using this helper do not look
        // at.
        const RecordIndex index{n};
        rec(index).kind = KIND_NUMBER;
        rec(index).typeId = typeId;
        rec(index).value = 7;
        return index;
    }
    // The state reads 0 for a free register and -1 for one blocked by a value in an overlapping
    // register.
    int16_t inUse(Register n) { return inUseState(n); }
};

TEST_F(RegistersTest, FamiliesAreScannedInOrder) {
    EXPECT_EQ(findFreeRegister(ANY_WORD_REGISTER), REG_AX);
    bindRegister(REG_AX, value(1));
    bindRegister(REG_BX, value(2));
    EXPECT_EQ(findFreeRegister(ANY_WORD_REGISTER), REG_CX);
    // al and bl are blocked by ax and bx
    EXPECT_EQ(findFreeRegister(ANY_BYTE_REGISTER), REG_CL);
    EXPECT_EQ(findFreeRegister(ANY_DWORD_REGISTER), REG_ECX);
    // A request for one particular register never falls back to another: with ax bound the answer
    // is REG_NONE, though cx is free.
    EXPECT_EQ(findFreeRegister(REG_AX), REG_NONE);
    EXPECT_EQ(findFreeRegister(REG_DI), REG_DI);
}

TEST_F(RegistersTest, ByteHalvesHoldTwoValues) {
    bindRegister(REG_AL, value(1, TYPE_BYTE));
    bindRegister(REG_AH, value(2, TYPE_BYTE));
    EXPECT_EQ(inUse(REG_AX), -1);
    EXPECT_EQ(inUse(REG_EAX), -1);
    // Freeing al must not free ax and eax as well, because ah still overlaps both; they open up
    // when the second half goes.
    releaseRegister(REG_AL);
    EXPECT_EQ(inUse(REG_AL), 0);
    EXPECT_EQ(inUse(REG_AX), -1);  // ah still holds its value
    EXPECT_EQ(inUse(REG_EAX), -1);
    releaseRegister(REG_AH);
    EXPECT_EQ(inUse(REG_AX), 0);
    EXPECT_EQ(inUse(REG_EAX), 0);
}

TEST_F(RegistersTest, ReleasingARegisterThatHoldsNoValue) {
    EXPECT_THROW(releaseRegister(REG_CX), FatalError);
    // Just a register that itself holds a value can be released. A free one and a blocked one both
    // stop with 10335 after their number and state are shown, while a number outside the register
    // range stops with 1902 and shows neither.
    EXPECT_EQ(consoleText, "RegNum= 3 \nInUse= 0 \nError encountered !!  Error no : 10335 \n");
    consoleText.clear();
    bindRegister(REG_EAX, value(1, TYPE_LONG));
    EXPECT_THROW(releaseRegister(REG_AX), FatalError);  // only blocked
    EXPECT_EQ(consoleText, "RegNum= 1 \nInUse=-1 \nError encountered !!  Error no : 10335 \n");
    consoleText.clear();
    EXPECT_THROW(releaseRegister(registerFromNumber(25)), FatalError);
    EXPECT_EQ(consoleText, "Error encountered !!  Error no : 1902 \n");
}

TEST_F(RegistersTest, TheRootRecordCanOwnARegister) {
    // Record 0 is a valid owner, so an owner index of 0 must not be read as "holds nothing".
    bindRegister(REG_AX, value(0));
    EXPECT_NO_THROW(releaseRegister(REG_AX));
    EXPECT_EQ(inUse(REG_AX), 0);
}

TEST_F(RegistersTest, ClaimingABoundRegisterMovesItsValue) {
    bindRegister(REG_AX, value(1));
    EXPECT_EQ(claimRegister(REG_AX), REG_AX);
    EXPECT_EQ(rec(RecordIndex{1}).kind, KIND_REGISTER);
    EXPECT_EQ(registerOf(RecordIndex{1}), REG_BX);
    // The claimed register is handed over free, and the value's record and the owner table both
    // name bx from now on.
    EXPECT_EQ(inUse(REG_AX), 0);
    EXPECT_EQ(operands.registers.owner[registerNumber(REG_BX)], RecordIndex{1});
    EXPECT_NE(output().find("  mov bx,ax\n"), std::string::npos);
}

TEST_F(RegistersTest, ClaimingWithTheFamilyFullSpills) {
    // With registers 1 to 4 bound, no word register is left to move a value to, so ax is emptied
    // into memory instead.
    for (int16_t r = 1; r <= 4; ++r) bindRegister(registerFromNumber(r), value(r));
    EXPECT_EQ(claimRegister(ANY_WORD_REGISTER), REG_AX);
    EXPECT_EQ(rec(RecordIndex{1}).kind, KIND_TEMPORARY);
    // The id of a temporary is its byte offset in the temporary area: the first INTEGER sits at 0
    // and the next free offset is 2.
    EXPECT_EQ(rec(RecordIndex{1}).id, 0);
    EXPECT_EQ(markTemporaries().next, 2);
    EXPECT_EQ(temporaryAreaSize(), 2);
    EXPECT_NE(output().find("  mov word ptr[$_temp_data],ax\n"), std::string::npos);
}

TEST_F(RegistersTest, ClaimingABlockedRegisterMovesTheOverlappingValue) {
    bindRegister(REG_AL, value(1, TYPE_BYTE));
    bindRegister(REG_AH, value(2, TYPE_BYTE));
    // eax is blocked by two separate values, so both must move, each with its own byte-sized mov,
    // before it is free.
    EXPECT_EQ(claimRegister(REG_EAX), REG_EAX);
    EXPECT_EQ(inUse(REG_EAX), 0);
    EXPECT_EQ(registerOf(RecordIndex{1}), REG_BL);
    EXPECT_EQ(registerOf(RecordIndex{2}), REG_BH);
    const std::string text = output();
    EXPECT_NE(text.find("  mov bl,al\n  mov bh,ah\n"), std::string::npos);
}

TEST_F(RegistersTest, LoadingNumbers) {
    Register request = ANY_WORD_REGISTER;
    // In these initializers the second field is the id and the eighth the value.
    rec(RecordIndex{1}) = EquationRecord{KIND_NUMBER, 0, TYPE_INTEGER, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, 0, {}};
    rec(RecordIndex{2}) = EquationRecord{KIND_NUMBER, 0, TYPE_INTEGER, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, 7, {}};
    rec(RecordIndex{3}) = EquationRecord{KIND_NUMBER, 0, TYPE_INTEGER, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, -7, {}};
    EXPECT_EQ(loadIntoRegister(request, RecordIndex{1}), REG_AX);
    // The request is set again before each load, so that each one asks for any word register.
    // Earlier values stay in their registers, which is why the loads land in ax, bx and cx.
    request = ANY_WORD_REGISTER;
    loadIntoRegister(request, RecordIndex{2});
    request = ANY_WORD_REGISTER;
    loadIntoRegister(request, RecordIndex{3});
    // Zero is loaded with xor instead of mov. A number's text starts with a blank or a minus sign,
    // hence "bx, 7" but "cx,-7".
    EXPECT_EQ(output().substr(0), "  .CODE\n  xor ax,ax\n  mov bx, 7\n  mov cx,-7\n");
}

TEST_F(RegistersTest, OperandTexts) {
    const VariableId x = declareVariable("X", TYPE_INTEGER);
    const VariableId p = declareVariable("P", TYPE_INTEGER);
    const VariableId l = declareVariable("L", TYPE_LONG);
    // Storage and offsets are set by hand because no procedure is compiled here. Parameters lie
    // above bp and locals below it, and the offset is stored without a sign in both cases.
    variableRecord(p).storage = STORAGE_PARAMETER;
    variableRecord(p).frameOffset = 6;
    variableRecord(l).storage = STORAGE_LOCAL;
    variableRecord(l).frameOffset = 2;
    rec(RecordIndex{1}) = EquationRecord{KIND_VARIABLE, raw(x), TYPE_INTEGER, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, 0, {}};
    rec(RecordIndex{2}) = EquationRecord{KIND_VARIABLE, raw(p), TYPE_INTEGER, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, 0, {}};
    rec(RecordIndex{3}) = EquationRecord{KIND_VARIABLE, raw(l), TYPE_LONG, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, 0, {}};
    // Offset 0 is left out of the text, while offset 4 is written as "+ 4".
    rec(RecordIndex{4}) = EquationRecord{KIND_TEMPORARY, 0, TYPE_INTEGER, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, 0, {}};
    rec(RecordIndex{5}) = EquationRecord{KIND_TEMPORARY, 4, TYPE_LONG, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, 0, {}};
    EXPECT_EQ(operandText(RecordIndex{1}), "_X");
    EXPECT_EQ(operandText(RecordIndex{2}), "word ptr[bp+ 6]");
    EXPECT_EQ(operandText(RecordIndex{3}), "dword ptr[bp- 2]");
    EXPECT_EQ(operandText(RecordIndex{4}), "word ptr[$_temp_data]");
    EXPECT_EQ(operandText(RecordIndex{5}), "dword ptr[$_temp_data+ 4]");
    const VariableId d = declareVariable("D", TYPE_DOUBLE);
    rec(RecordIndex{6}) = EquationRecord{KIND_VARIABLE, raw(d), TYPE_DOUBLE, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, 0, {}};
    // A DOUBLE has no operand text, so asking for one is fatal.
    EXPECT_THROW(operandText(RecordIndex{6}), FatalError);
    EXPECT_EQ(consoleText, "Error encountered !!  Error no : 12343 \n");
}

// The range an immediate number may have at each operand size: the signed
// range and, above it, the unsigned bit patterns of the same width.
TEST(NumberOperands, FitTheirSize) {
    struct Row {
        int32_t value;
        int32_t size;
        bool fits;
    };
    // Each limit is paired with its neighbour just outside. Size 4 has no failing row, since every
    // int32_t fits in four bytes.
    const Row rows[] = {
        {-128, 1, true},   {255, 1, true},   {-129, 1, false},  {256, 1, false},
        {-32768, 2, true}, {65535, 2, true}, {-32769, 2, false}, {65536, 2, false},
        {INT32_MIN, 4, true}, {INT32_MAX, 4, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(numberFitsSize(row.value, row.size), row.fits) << row.value << " at " << row.size;
    }
}

TEST_F(RegistersTest, NumberTextsAreCheckedAgainstTheirType) {
    rec(RecordIndex{1}) = EquationRecord{KIND_NUMBER, 0, TYPE_LONG, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, 100000, {}};
    rec(RecordIndex{2}) = EquationRecord{KIND_NUMBER, 0, TYPE_BYTE, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, 255, {}};
    // -129 is one below the lowest BYTE; 255 passes as an unsigned pattern.
    rec(RecordIndex{3}) = EquationRecord{KIND_NUMBER, 0, TYPE_BYTE, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, -129, {}};
    EXPECT_EQ(operandText(RecordIndex{1}), " 100000");
    EXPECT_EQ(operandText(RecordIndex{2}), " 255");
    EXPECT_THROW(operandText(RecordIndex{3}), FatalError);
    EXPECT_NE(consoleText.find("\nNumber too large for BYTE: -129.\n"), std::string::npos);
}

TEST(PowerOfTwo, Exponents) {
    // A result of 0 stands for both 1, which is 2 to the power 0, and numbers that are no positive
    // power of two. INT32_MIN has a single bit set but is negative, so it gives 0 too.
    const std::pair<int32_t, int16_t> cases[] = {
        {0, 0}, {1, 0}, {2, 1}, {3, 0}, {8, 3}, {1024, 10}, {1 << 30, 30}, {INT32_MIN, 0}, {-2, 0}, {6, 0},
    };
    for (auto [v, e] : cases) EXPECT_EQ(powerOfTwoExponent(v), e) << v;
}

}  // namespace
}  // namespace sbc

namespace sbc {
namespace {

// A value in memory goes to the temporary area through a register of its
// own size, which is free again once the value is in its slot.
TEST_F(RegistersTest, SpillingGoesThroughARegisterOfTheValuesSize) {
    const VariableId b = declareVariable("B", TYPE_BYTE);
    const VariableId l = declareVariable("L", TYPE_LONG);
    const VariableId d = declareVariable("D", TYPE_DOUBLE);
    rec(RecordIndex{1}) = EquationRecord{KIND_VARIABLE, raw(b), TYPE_BYTE, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, 0, {}};
    rec(RecordIndex{2}) = EquationRecord{KIND_VARIABLE, raw(l), TYPE_LONG, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, 0, {}};
    rec(RecordIndex{3}) = EquationRecord{KIND_VARIABLE, raw(d), TYPE_DOUBLE, NO_RECORD, NO_RECORD, ROOT_RECORD, ROOT_RECORD, 0, {}};
    spillToTemporary(RecordIndex{1});
    // al must be free again here, or the LONG could not pass through eax next.
    EXPECT_EQ(valueHolder(REG_AL), NO_RECORD);
    spillToTemporary(RecordIndex{2});
    EXPECT_EQ(rec(RecordIndex{1}).kind, KIND_TEMPORARY);
    // Slots are packed without alignment: the BYTE takes offset 0, the LONG offsets 1 to 4, which
    // makes the area 5 bytes.
    EXPECT_EQ(rec(RecordIndex{2}).id, 1);
    EXPECT_EQ(temporaryAreaSize(), 5);
    EXPECT_THROW(spillToTemporary(RecordIndex{3}), FatalError);
    EXPECT_NE(consoleText.find("An operation on these different types is not allowed.\n"), std::string::npos);
    // The whole text is compared, which also shows that the refused DOUBLE wrote no code.
    EXPECT_EQ(output(),
              "  .CODE\n  mov al,_B\n  mov byte ptr[$_temp_data],al\n"
              "  mov eax,_L\n  mov dword ptr[$_temp_data+ 1],eax\n");
}

}  // namespace
}  // namespace sbc
