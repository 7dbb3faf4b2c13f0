#include "support.h"

#include <cstdint>

#include "expressions/equation.h"
#include "expressions/operands.h"

namespace sbc {
namespace {

// What an operand record holds in a fixture.
enum class Operand { NUMBER, REGISTER, ELEMENT };

struct CollapseCase {
    bool recordBefore;  // the list has a record in front of the operation
    bool recordAfter;   // and one after it
    Operand left;
    Operand right;      // unused for a one-operand operator
};

// The collapse of an operation must leave the table and the registers
// exactly as the swap and the removals it stands for do: every field of
// every record, free ones included, since the parser's numbering and the
// lowest-free allocation decide the output.
class CollapseTest : public CompilerTest, public ::testing::WithParamInterface<CollapseCase> {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        clearEquationTable();
        clearRegisterStates();
    }

    // Record n, appended to the root's list.
    RecordIndex append(int16_t n, EquationKind kind) {
        const RecordIndex r{n};
        EquationRecord& e = rec(r);
        e.kind = kind;
        e.id = static_cast<int16_t>(10 + n);
        e.typeId = TYPE_INTEGER;
        e.value = 100 + n;
        e.symbolSlot = SymbolSlot{static_cast<int16_t>(n)};
        e.parent = ROOT_RECORD;
        e.next = NO_RECORD;
        e.prev = last_;
        if (last_ == NO_RECORD) {
            rec(ROOT_RECORD).first = r;
        } else {
            rec(last_).next = r;
        }
        last_ = r;
        if (r > equation.highest) equation.highest = r;
        return r;
    }

    // Record n as an operand holding `what`; an element's index record
    // (in di, or a number) is record indexRecord, outside every list.
    RecordIndex operand(int16_t n, Operand what, Register reg, int16_t indexRecord, bool indexInDi) {
        const RecordIndex r = append(n, what == Operand::ELEMENT ? KIND_ARRAY : KIND_NUMBER);
        if (what == Operand::REGISTER) bindRegister(reg, r);
        if (what == Operand::ELEMENT) {
            const RecordIndex index{indexRecord};
            rec(index).kind = KIND_NUMBER;
            rec(index).typeId = TYPE_INTEGER;
            rec(index).parent = r;
            rec(index).prev = NO_RECORD;
            rec(index).next = NO_RECORD;
            if (indexInDi) bindRegister(REG_DI, index);
            rec(r).first = index;
            if (index > equation.highest) equation.highest = index;
        }
        return r;
    }

    // The operation of `c` in the root's list; returns the operator record.
    RecordIndex build(const CollapseCase& c, bool binary) {
        int16_t n = 1;
        if (c.recordBefore) append(n++, KIND_VARIABLE);
        if (binary) operand(n++, c.left, REG_AX, 20, true);
        const RecordIndex op = append(n++, KIND_OPERATOR);
        rec(op).first = RecordIndex{3};  // an operator's first is kept with it
        operand(n++, binary ? c.right : c.left, REG_BX, 21, !binary || c.left != Operand::ELEMENT);
        if (c.recordAfter) append(n++, KIND_VARIABLE);
        // A free record below the operation: the lowest free one stays put.
        equation.lowestFree = RecordIndex{static_cast<int16_t>(n + 1)};
        return op;
    }

    static void expectSameTables(const EquationTable& a, const OperandState& ra, const EquationTable& b,
                                 const OperandState& rb) {
        EXPECT_EQ(a.lowestFree, b.lowestFree);
        EXPECT_EQ(a.highest, b.highest);
        for (int16_t i = 0; i <= MAX_EQUATION_RECORDS; ++i) {
            const EquationRecord& x = a.records[static_cast<size_t>(i)];
            const EquationRecord& y = b.records[static_cast<size_t>(i)];
            SCOPED_TRACE(testing::Message() << "record " << i);
            EXPECT_EQ(x.kind, y.kind);
            EXPECT_EQ(x.id, y.id);
            EXPECT_EQ(x.typeId, y.typeId);
            EXPECT_EQ(x.next, y.next);
            EXPECT_EQ(x.prev, y.prev);
            EXPECT_EQ(x.first, y.first);
            EXPECT_EQ(x.parent, y.parent);
            EXPECT_EQ(x.value, y.value);
            EXPECT_EQ(x.symbolSlot, y.symbolSlot);
        }
        for (int16_t n = 1; n <= REGISTER_COUNT; ++n) {
            const auto i = static_cast<size_t>(n);
            SCOPED_TRACE(testing::Message() << "register " << n);
            EXPECT_EQ(ra.registers.inUse >> n & 1u, rb.registers.inUse >> n & 1u);
            EXPECT_EQ(ra.registers.owner[i], rb.registers.owner[i]);
            EXPECT_EQ(ra.registers.holdsValue[i], rb.registers.holdsValue[i]);
        }
    }

    // Runs `collapse` and, from the same records and registers, `steps`,
    // and expects both to leave the same records and registers.
    template <typename Collapse, typename Steps>
    void expectCollapseIsSteps(Collapse collapse, Steps steps) {
        const EquationTable startTable = equation;
        const OperandState startRegisters = operands;
        collapse();
        const EquationTable collapsed = equation;
        const OperandState collapsedRegisters = operands;
        equation = startTable;
        operands = startRegisters;
        steps();
        expectSameTables(collapsed, collapsedRegisters, equation, operands);
    }

    RecordIndex last_ = NO_RECORD;
};

TEST_P(CollapseTest, BinaryCollapseIsTheSwapAndTwoRemovals) {
    const RecordIndex op = build(GetParam(), true);
    const RecordIndex left = rec(op).prev;
    const RecordIndex right = rec(op).next;
    expectCollapseIsSteps([op] { collapseBinaryOperation(op); },
                          [op, left, right] {
                              swapEquationRecords(left, op);
                              removeEquationRecord(left);
                              removeEquationRecord(right);
                          });
}

TEST_P(CollapseTest, RemovingBothNeighboursIsTwoRemovals) {
    const RecordIndex op = build(GetParam(), true);
    const RecordIndex left = rec(op).prev;
    const RecordIndex right = rec(op).next;
    expectCollapseIsSteps([op] { removeNeighbours(op); },
                          [left, right] {
                              removeEquationRecord(left);
                              removeEquationRecord(right);
                          });
}

TEST_P(CollapseTest, LeftOperandCollapseIsTheSwapAndARemoval) {
    const RecordIndex op = build(GetParam(), true);
    const RecordIndex left = rec(op).prev;
    expectCollapseIsSteps([op] { collapseLeftOperand(op); },
                          [op, left] {
                              swapEquationRecords(left, op);
                              removeEquationRecord(left);
                          });
}

TEST_P(CollapseTest, UnaryCollapseIsTheSwapAndARemoval) {
    const RecordIndex op = build(GetParam(), false);
    const RecordIndex operandRecord = rec(op).next;
    expectCollapseIsSteps([op] { collapseUnaryOperation(op); },
                          [op, operandRecord] {
                              swapEquationRecords(operandRecord, op);
                              removeEquationRecord(operandRecord);
                          });
}

INSTANTIATE_TEST_SUITE_P(Lists, CollapseTest,
                         ::testing::Values(CollapseCase{false, false, Operand::REGISTER, Operand::NUMBER},
                                           CollapseCase{true, false, Operand::NUMBER, Operand::REGISTER},
                                           CollapseCase{false, true, Operand::REGISTER, Operand::REGISTER},
                                           CollapseCase{true, true, Operand::ELEMENT, Operand::NUMBER},
                                           CollapseCase{true, true, Operand::NUMBER, Operand::ELEMENT},
                                           CollapseCase{false, true, Operand::ELEMENT, Operand::ELEMENT}));

// The record a new placement must take: the first free one from the
// search's start on, found by reading every record.
RecordIndex lowestFreeByScan() {
    int16_t i = raw(equation.lowestFree);
    while (equation.records[static_cast<size_t>(i)].kind != KIND_FREE) ++i;
    return RecordIndex{i};
}

// The search for a free record skips the records it has found in use; each
// one that becomes free again (removed, swapped with a free record, or
// given free contents) must be found again, lowest first.
TEST_F(CompilerTest, PlacementsTakeTheLowestFreeRecordAfterRecordsComeAndGo) {
    resetEquation();
    placeEquationRecord(makeNumberRecord(TYPE_INTEGER, 0), PLACE_REPLACE, FIRST_RECORD);
    RecordIndex last = FIRST_RECORD;
    // Places a number after `last`, expecting the record the scan names.
    auto placeNumber = [&last] {
        const RecordIndex expected = lowestFreeByScan();
        last = placeRecordAfter(makeNumberRecord(TYPE_INTEGER, 1), last);
        EXPECT_EQ(last, expected);
    };
    for (int k = 0; k < 70; ++k) placeNumber();  // past the first word of candidates
    for (int n : {3, 66, 5}) removeEquationRecord(RecordIndex{static_cast<int16_t>(n)});
    for (int k = 0; k < 4; ++k) placeNumber();
    // A record handed out with free contents stays free.
    removeEquationRecord(RecordIndex{3});
    const RecordIndex leftFree = placeRecordAfter(EquationRecord{}, RecordIndex{2});
    EXPECT_EQ(leftFree, RecordIndex{3});
    placeNumber();
    // A record in use that trades contents with a free one becomes free.
    swapEquationRecords(RecordIndex{10}, lowestFreeByScan());
    EXPECT_EQ(lowestFreeByScan(), RecordIndex{10});
    placeNumber();
    placeNumber();
}

}  // namespace
}  // namespace sbc
