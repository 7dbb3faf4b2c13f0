#include "codegen/generator_steps.h"

#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/operands.h"
#include "output/output.h"
#include "support/text.h"

namespace sbc {

namespace {

// The mnemonic at the start of an instruction line: a text, or a block of
// known size.
void appendMnemonic(TextWriter& line, std::string_view mnemonic) { line.append(mnemonic); }
void appendMnemonic(TextWriter& line, const MnemonicText& mnemonic) { line.appendBlock(mnemonic); }

// "mnemonic operand" as one code line.
template <typename Mnemonic>
void emitOneOperand(const Mnemonic& mnemonic, RecordIndex operand) {
    TextWriter line = beginCodeLine();
    appendMnemonic(line, mnemonic);
    writeOperandText(line, operand);
    endCodeLine(line);
}

// "mnemonic destination,source" as one code line.
template <typename Mnemonic>
void emitTwoOperands(const Mnemonic& mnemonic, RecordIndex destination, RecordIndex source) {
    TextWriter line = beginCodeLine();
    appendMnemonic(line, mnemonic);
    writeOperandText(line, destination);
    line.append(',');
    writeOperandText(line, source);
    endCodeLine(line);
}

}  // namespace

void emitInstruction(std::string_view mnemonic, RecordIndex operand) { emitOneOperand(mnemonic, operand); }

void emitInstruction(std::string_view mnemonic, RecordIndex destination, RecordIndex source) {
    emitTwoOperands(mnemonic, destination, source);
}

void emitInstruction(MnemonicText mnemonic, RecordIndex operand) { emitOneOperand(mnemonic, operand); }

void emitInstruction(MnemonicText mnemonic, RecordIndex destination, RecordIndex source) {
    emitTwoOperands(mnemonic, destination, source);
}

void orderCommutativeOperands(RecordIndex& left, RecordIndex& right) {
    if ((isNumberRecord(left) && isValueRecord(right)) || (isMemoryRecord(left) && isRegisterRecord(right))) {
        swapEquationRecords(left, right);
    }
}

// Every generator passes the operator's own neighbours and an operator
// record, which the record store collapses in one step; other records take
// the steps one by one.
void finishBinaryOperation(RecordIndex op, RecordIndex left, RecordIndex right) {
    const EquationRecord& o = rec(op);
    if (left == o.prev && right == o.next && o.kind == KIND_OPERATOR) {
        collapseBinaryOperation(op);
        return;
    }
    swapEquationRecords(left, op);
    removeEquationRecord(left);
    removeEquationRecord(right);
}

void finishWithLeftOperand(RecordIndex op, RecordIndex operand) {
    const EquationRecord& o = rec(op);
    if (operand == o.prev && o.kind == KIND_OPERATOR) {
        collapseLeftOperand(op);
        return;
    }
    swapEquationRecords(operand, op);
    removeEquationRecord(operand);
}

void removeOperands(RecordIndex op, RecordIndex left, RecordIndex right) {
    if (left == rec(op).prev && right == rec(op).next) {
        removeNeighbours(op);
        return;
    }
    removeEquationRecord(left);
    removeEquationRecord(right);
}

void finishUnaryOperation(RecordIndex op, RecordIndex operand) {
    const EquationRecord& o = rec(op);
    if (operand == o.next && o.kind == KIND_OPERATOR) {
        collapseUnaryOperation(op);
        return;
    }
    swapEquationRecords(operand, op);
    removeEquationRecord(operand);
}

// Moves the records between separator record `separator` ("pass" or
// "arysub") and `end` (the next separator, or NO_RECORD) into a new group right
// after the separator, so that it has the whole argument or subscript as its
// one operand.
void groupAfterSeparator(RecordIndex separator, RecordIndex end) {
    const RecordIndex first = rec(separator).next;
    if (first == end) reportError("Expected operand at right");
    EquationRecord content;
    content.kind = KIND_SUB_EQUATION;
    const RecordIndex group = placeRecordAfter(content, separator);
    rec(group).first = first;
    rec(first).prev = NO_RECORD;
    RecordIndex last = first;
    for (RecordIndex r = first; r != end; r = rec(r).next) {
        rec(r).parent = group;
        last = r;
    }
    rec(last).next = NO_RECORD;
    rec(group).next = end;
    if (end != NO_RECORD) rec(end).prev = group;
}

}  // namespace sbc
