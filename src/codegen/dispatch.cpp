#include "codegen/dispatch.h"

#include <string>

#include "codegen/generators.h"
#include "codegen/typed_numbers.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/equation_compiler.h"
#include "expressions/operands.h"
#include "lexer/tokenizer.h"
#include "support/text.h"
#include "symbols/entities.h"
#include "support/enums.h"
#include "symbols/vocabulary.h"

namespace sbc {

namespace {

// The character where the word of operator record `op` stands in the
// statement: the one token that is that operator's symbol. 0 when no token,
// or more than one, is: then the operator cannot be told exactly.
int32_t operatorPosition(RecordIndex op) {
    const SymbolSlot slot = rec(op).symbolSlot;
    if (slot == SymbolSlot{}) return 0;
    int32_t position = 0;
    for (TokenNumber t = FIRST_TOKEN; t <= lastToken(); t = nextToken(t)) {
        if (tokenAt(t).symbolSlot != slot) continue;
        if (position != 0) return 0;
        position = tokenAt(t).textPosition;
    }
    return position;
}

// The operands of `op` have different types: the message is about the
// operator, and a note names both types where they are known.
[[noreturn]] void reportTypeMismatch(RecordIndex op, RecordIndex left, RecordIndex right) {
    Diagnostic diagnostic{"Type mismatch.", operatorPosition(op)};
    const std::string leftType = typeName(rec(left).typeId);
    const std::string rightType = typeName(rec(right).typeId);
    if (!leftType.empty() && !rightType.empty()) {
        diagnostic.notes.push_back({statementSpot(diagnostic.textPosition),
                                    concat("left operand is ", leftType, ", right operand is ", rightType)});
    }
    reportError(diagnostic);
}

// The checks of an operator's operands before its generator runs:
// the target of an assignment, the operands that must be there (a group is
// compiled first), their types, and the address of an element. `shape`
// is the operator's operand shape in the vocabulary. Inlined into each
// entry, where the shape is a constant: a call would save and restore more
// than the checks cost, and the tests of the shape would be made at run
// time.
[[gnu::always_inline]] inline void prepareOperands(RecordIndex op, OperatorId id, OperandShape shape) {
    const RecordIndex left = rec(op).prev;
    const RecordIndex right = rec(op).next;

    // A value can be assigned to a variable or an array element only.
    if ((id == OP_ASSIGN || rec(op).first != ROOT_RECORD) && !isVariableRecord(left) && !(left >= ROOT_RECORD && isElementRecord(left))) {
        reportError("Cannot assign a value to operand at left of assignment.");
    }
    if (shape != OperandShape::RIGHT_ONLY) {
        if (left == NO_RECORD) reportError("Expected operand at left");
        if (rec(left).kind == KIND_SUB_EQUATION) solveSubEquation(ROOT_RECORD, left);
    }
    if (shape != OperandShape::LEFT_ONLY) {
        if (right == NO_RECORD) reportError("Expected operand at right");
        if (rec(right).kind == KIND_SUB_EQUATION) solveSubEquation(ROOT_RECORD, right);
    }
    if (shape == OperandShape::BOTH_SIDES && id != OP_CALL && vocabulary.extended) {
        if (isElementRecord(left)) addressElement(left, right);
        if (isElementRecord(right)) addressElement(right, left);
        matchIntegerTypes(id, left, right);
    }
    if (shape == OperandShape::BOTH_SIDES && id != OP_CALL && !sameValueType(left, right)) {
        reportTypeMismatch(op, left, right);
    }
    // An element whose offset had to leave the index registers gets one
    // back before its operator uses it.
    if (left >= ROOT_RECORD && isElementRecord(left)) addressElement(left, right);
    if (right >= ROOT_RECORD && isElementRecord(right)) addressElement(right, left);
}

// After the generator: the record that holds the result (ROOT_RECORD when
// the operation left none). A result that is all that is left of its group
// takes the group's place. Inlined into each entry, as the checks are.
[[gnu::always_inline]] inline RecordIndex placeResult(RecordIndex op) {
    EquationRecord& slot = rec(op);
    if (slot.kind == KIND_FREE) return ROOT_RECORD;
    if (slot.prev == NO_RECORD && slot.next == NO_RECORD) {
        const RecordIndex group = slot.parent;
        EquationRecord& g = rec(group);
        slot.prev = g.prev;
        slot.next = g.next;
        slot.parent = g.parent;
        copyRecordContents(g, slot);
        if (rec(group).kind == KIND_REGISTER) bindRegister(registerOf(group), group);
        // An element's index record belongs to one element record only.
        if (rec(group).kind == KIND_ARRAY) freeEquationRecord(op);
        return group;
    }
    return op;
}

// The whole of compiling operator record `op` for a caller that knows its
// generator: the checks, the generator called directly, and the result's
// placement. `id` is the record's operator, one of those the generator
// serves (`shapeOf` itself, unless the generator serves several); they all
// have the operand shape of `shapeOf`, which the vocabulary's constant
// table gives when the compiler is compiled. Kept out of line: the jump on
// the operator then needs no registers of its own, and each case is a jump
// straight into its entry, which saves only what that operator uses.
template <void (*generate)(RecordIndex), OperatorId shapeOf>
[[gnu::noinline]] RecordIndex compileKnownOperation(RecordIndex op, OperatorId id = shapeOf) {
    prepareOperands(op, id, operandShapeOf(shapeOf));
    generate(op);
    return placeResult(op);
}

// An operator record that no generator serves: its operands are checked
// first, as for any operator, and then the fault is reported. Out of line,
// so that the jump on the operator keeps no registers for these checks.
[[gnu::noinline]] [[noreturn]] void refuseUnknownOperator(RecordIndex op, OperatorId id) {
    prepareOperands(op, id, operatorRecord(id).operandShape);
    reportInternalError(1985);
}

// The operators that share a generator have one operand shape.
static_assert(operandShapeOf(OP_EQUAL) == operandShapeOf(OP_GREATER) &&
              operandShapeOf(OP_EQUAL) == operandShapeOf(OP_LESS) &&
              operandShapeOf(OP_EQUAL) == operandShapeOf(OP_LESS_EQUAL) &&
              operandShapeOf(OP_EQUAL) == operandShapeOf(OP_GREATER_EQUAL) &&
              operandShapeOf(OP_EQUAL) == operandShapeOf(OP_NOT_EQUAL));
static_assert(operandShapeOf(OP_AND) == operandShapeOf(OP_OR) && operandShapeOf(OP_AND) == operandShapeOf(OP_XOR));

}  // namespace

RecordIndex compileOperation(RecordIndex op) {
    const OperatorId id = operatorOf(op);
    // Unreachable: operator ids come from the vocabulary or the parser.
    if (raw(id) < 1 || raw(id) > OPERATOR_CAPACITY) reportInternalError(1985);
    // The jump on the operator comes first, and each case has the checks
    // and the result's placement of its own: there the operator is known,
    // so the tests that name one are decided by the compiler, and each of
    // the others, now made for one operator only, goes the same way every
    // time.
    switch (id) {
        case OP_NEG: return compileKnownOperation<generateNegation, OP_NEG>(op);
        case OP_MULTIPLY: return compileKnownOperation<generateMultiplication, OP_MULTIPLY>(op);
        case OP_DIVIDE: return compileKnownOperation<generateDivision, OP_DIVIDE>(op);
        case OP_MOD: return compileKnownOperation<generateRemainder, OP_MOD>(op);
        case OP_ADD: return compileKnownOperation<generateAddition, OP_ADD>(op);
        case OP_SUBTRACT: return compileKnownOperation<generateSubtraction, OP_SUBTRACT>(op);
        case OP_EQUAL:
        case OP_GREATER:
        case OP_LESS:
        case OP_LESS_EQUAL:
        case OP_GREATER_EQUAL:
        case OP_NOT_EQUAL: return compileKnownOperation<generateComparison, OP_EQUAL>(op, id);
        case OP_NOT: return compileKnownOperation<generateComplement, OP_NOT>(op);
        case OP_AND:
        case OP_OR:
        case OP_XOR: return compileKnownOperation<generateBitwise, OP_AND>(op, id);
        case OP_ASSIGN: return compileKnownOperation<generateAssignment, OP_ASSIGN>(op);
        case OP_PASS: return compileKnownOperation<generateArgumentPush, OP_PASS>(op);
        case OP_CALL: return compileKnownOperation<generateCall, OP_CALL>(op);
        case OP_ARRAY: return compileKnownOperation<generateArrayAccess, OP_ARRAY>(op);
        case OP_NONE:
        case OP_ARYSUB:
        // Unreachable: every operator of the vocabulary has a case; separators
        // are compiled by the call and the element access, never on their own.
        // The operands are checked first, as for any operator.
        default: refuseUnknownOperator(op, id);
    }
}

RecordIndex compileArgumentPush(RecordIndex pass) { return compileKnownOperation<generateArgumentPush, OP_PASS>(pass); }

RecordIndex compileSubtraction(RecordIndex op) { return compileKnownOperation<generateSubtraction, OP_SUBTRACT>(op); }

RecordIndex compileMultiplication(RecordIndex op) { return compileKnownOperation<generateMultiplication, OP_MULTIPLY>(op); }

}  // namespace sbc
