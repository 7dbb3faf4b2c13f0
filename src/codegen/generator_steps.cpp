#include "codegen/generator_steps.h"

#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/operands.h"
#include "output/output.h"
#include "support/text.h"

namespace sbc {

void emitInstruction(std::string_view mnemonic, int16_t operand) {
    TextWriter line = beginCodeLine();
    line.append(mnemonic);
    writeOperandText(line, operand);
    endCodeLine(line);
}

void emitInstruction(std::string_view mnemonic, int16_t destination, int16_t source) {
    TextWriter line = beginCodeLine();
    line.append(mnemonic);
    writeOperandText(line, destination);
    line.append(',');
    writeOperandText(line, source);
    endCodeLine(line);
}

void orderCommutativeOperands(int16_t& left, int16_t& right) {
    if ((isNumberRecord(left) && isValueRecord(right)) || (isMemoryRecord(left) && isRegisterRecord(right))) {
        swapEquationRecords(left, right);
    }
}

void finishBinaryOperation(int16_t op, int16_t left, int16_t right) {
    swapEquationRecords(left, op);
    removeEquationRecord(left);
    removeEquationRecord(right);
}

void finishUnaryOperation(int16_t op, int16_t operand) {
    swapEquationRecords(operand, op);
    removeEquationRecord(operand);
}

// Moves the records between separator record `separator` ("pass" or
// "arysub") and `end` (the next separator, or -1) into a new group right
// after the separator, so that it has the whole argument or subscript as its
// one operand.
void groupAfterSeparator(int16_t separator, int16_t end) {
    const int16_t first = rec(separator).next;
    if (first == end) reportError("Expected operand at right");
    EquationRecord content;
    content.kind = KIND_SUB_EQUATION;
    const int16_t group = placeEquationRecord(content, PLACE_AFTER, separator);
    rec(group).first = first;
    rec(first).prev = -1;
    int16_t last = first;
    for (int16_t r = first; r != end; r = rec(r).next) {
        rec(r).parent = group;
        last = r;
    }
    rec(last).next = -1;
    rec(group).next = end;
    if (end != -1) rec(end).prev = group;
}

}  // namespace sbc
