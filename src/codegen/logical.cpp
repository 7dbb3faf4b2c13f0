// AND, OR, XOR and NOT, the six comparisons (as a value or as a
// compare-and-jump to the statement's labels) and the assignment.
#include <string>

#include "codegen/generator_steps.h"
#include "codegen/generators.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/equation_compiler.h"
#include "expressions/operands.h"
#include "output/output.h"
#include "symbols/entities.h"
#include "symbols/vocabulary.h"
#include "support/text.h"

namespace sbc {

namespace {

// Works on unsigned copies and converts back, so the sign bit is treated like the other bits.
// Whatever is neither AND nor OR comes out as XOR.
int32_t foldBitwise(OperatorId operatorId, int32_t a, int32_t b) {
    const auto x = static_cast<uint32_t>(a);
    const auto y = static_cast<uint32_t>(b);
    switch (operatorId) {
        case OP_AND: return static_cast<int32_t>(x & y);
        case OP_OR: return static_cast<int32_t>(x | y);
        default: return static_cast<int32_t>(x ^ y);
    }
}

// Compares as signed 32-bit numbers; an operator that matches none of the cases is taken as "not
// equal".
bool relationHolds(OperatorId operatorId, int32_t a, int32_t b) {
    switch (operatorId) {
        case OP_EQUAL: return a == b;
        case OP_GREATER: return a > b;
        case OP_LESS: return a < b;
        case OP_LESS_EQUAL: return a <= b;
        case OP_GREATER_EQUAL: return a >= b;
        default: return a != b;
    }
}

// The request for the register of a comparison's value. When every register
// of the size holds a value, the claim would take the first of them: the
// result takes instead the first one that holds neither operand, so that
// "cmp" never finds both operands moved to memory.
Register resultRequest(Register request, RecordIndex l, RecordIndex r) {
    if (findFreeRegister(request) != REG_NONE) return request;
    auto holds = [](RecordIndex operand, Register n) { return isRegisterRecord(operand) && registerOf(operand) == n; };
    const RegisterRange range = requestRange(request);
    for (int16_t k = registerNumber(range.first); k <= registerNumber(range.last); ++k) {
        const Register n = registerFromNumber(k);
        if (!holds(l, n) && !holds(r, n)) return n;
    }
    return request;
}

// The comparison proper: a compare-and-jump when it is the whole condition
// of a statement, otherwise a register set to -1 or 0.
void compare(RecordIndex op, OperatorId operatorId, RecordIndex l, RecordIndex r, Register request) {
    if (equationCompiler.conditionMode && equationCompiler.wholeCondition) {
        emitInstruction("cmp ", l, r);
        const Label label = newLabel();
        if (equationCompiler.trueTarget != NO_LABEL && equationCompiler.falseTarget == NO_LABEL) {
            emitJumpTo(conditionJump(operatorId, true), label);
            emitJump(equationCompiler.trueTarget);
        } else if (equationCompiler.falseTarget != NO_LABEL && equationCompiler.trueTarget == NO_LABEL) {
            emitJumpTo(conditionJump(operatorId, false), label);
            emitJump(equationCompiler.falseTarget);
        }
        emitLabel(label);
        return;
    }
    rec(op).typeId = rec(l).typeId;
    request = resultRequest(request, l, r);
    const std::string_view reg = registerName(loadIntoRegister(request, op));
    const Label label = newLabel();
    emitCode("xor ", reg, ",", reg);
    emitInstruction("cmp ", l, r);
    emitJumpTo(conditionJump(operatorId, true), label);
    emitCode("dec ", reg);
    emitLabel(label);
}

}  // namespace

void generateBitwise(RecordIndex op) {
    RecordIndex l = rec(op).prev;
    RecordIndex r = rec(op).next;
    const OperatorId operatorId = operatorOf(op);
    const std::string_view mnemonic = operatorId == OP_AND ? "and " : operatorId == OP_OR ? "or " : "xor ";
    orderCommutativeOperands(l, r);
    Register request = sizeRequest(rec(l).typeId);
    if (isMemoryRecord(l) && (isNumberRecord(r) || isMemoryRecord(r))) {
        loadIntoRegister(request, l);
        emitInstruction(mnemonic, l, r);
    } else if (isNumberRecord(l) && isNumberRecord(r)) {
        rec(l).value = foldBitwise(operatorId, rec(l).value, rec(r).value);
        rec(l).kind = KIND_NUMBER;
    } else if (isRegisterRecord(l) && (isValueRecord(r) || isNumberRecord(r))) {
        emitInstruction(mnemonic, l, r);
    } else {
        // Unreachable: the dispatch checked the operands' types, so each is a
        // number, a value in memory or a register (generators.h).
        reportInternalError(13524);
    }
    finishBinaryOperation(op, l, r);
}

void generateComplement(RecordIndex op) {
    const RecordIndex x = rec(op).next;
    Register request = sizeRequest(rec(x).typeId);
    if (isMemoryRecord(x)) {
        loadIntoRegister(request, x);
        emitInstruction("not ", x);
    } else if (isNumberRecord(x)) {
        rec(x).value = static_cast<int32_t>(~static_cast<uint32_t>(rec(x).value));
        rec(x).kind = KIND_NUMBER;
    } else if (isRegisterRecord(x)) {
        emitInstruction("not ", x);
    } else {
        // Unreachable: the dispatch checked the operands' types, so each is a
        // number, a value in memory or a register (generators.h).
        reportInternalError(32211);
    }
    finishUnaryOperation(op, x);
}

void generateComparison(RecordIndex op) {
    const RecordIndex l = rec(op).prev;
    const RecordIndex r = rec(op).next;
    const OperatorId operatorId = operatorOf(op);
    if (rec(l).prev == NO_RECORD && rec(r).next == NO_RECORD && rec(l).parent == ROOT_RECORD) equationCompiler.wholeCondition = true;
    Register request = sizeRequestForSize(typeSize(rec(l).typeId));
    if (isRegisterRecord(l) && (isNumberRecord(r) || isValueRecord(r))) {
        compare(op, operatorId, l, r, request);
    } else if (isNumberRecord(l) && isNumberRecord(r)) {
        rec(op).kind = KIND_NUMBER;
        rec(op).value = relationHolds(operatorId, rec(l).value, rec(r).value) ? -1 : 0;
    } else if (isNumberRecord(l) && isValueRecord(r)) {
        Register leftRequest = request;
        loadIntoRegister(leftRequest, l);
        compare(op, operatorId, l, r, request);
    } else if (isMemoryRecord(l) && isMemoryRecord(r)) {
        Register leftRequest = request;
        loadIntoRegister(leftRequest, l);
        compare(op, operatorId, l, r, request);
    } else if (isMemoryRecord(l) && (isNumberRecord(r) || isRegisterRecord(r))) {
        compare(op, operatorId, l, r, request);
    } else {
        // Unreachable: the dispatch checked the operands' types, so each is a
        // number, a value in memory or a register (generators.h).
        reportInternalError(1983);
    }
    rec(op).typeId = rec(l).typeId;
    removeOperands(op, l, r);
}

void generateAssignment(RecordIndex op) {
    const RecordIndex l = rec(op).prev;
    const RecordIndex r = rec(op).next;
    Register request = sizeRequest(rec(l).typeId);
    // Unreachable: the dispatch checked that the target is a variable or an
    // element, and an element's address is not spent before its assignment.
    if (rec(l).kind != KIND_VARIABLE && rec(l).kind != KIND_ARRAY) reportInternalError(24642);
    if (isNumberRecord(r) || isRegisterRecord(r)) {
        emitInstruction("mov ", l, r);
    } else if (isMemoryRecord(r)) {
        loadIntoRegister(request, r);
        emitInstruction("mov ", l, r);
    } else {
        // Unreachable: the value has the target's type, so it is a number,
        // memory or a register.
        reportInternalError(24642);
    }
    finishBinaryOperation(op, l, r);
}

}  // namespace sbc
