// The steps that several operator generators share: instruction lines over
// operand records, the order of commutative operands, the group of one
// argument or subscript, and the end of an operation.
#pragma once

#include <cstdint>

#include "support/indices.h"
#include <string_view>

namespace sbc {

// The steps every two-operand generator ends with: the operator's slot takes
// the result from the left operand's slot, and the spent records go.
void finishBinaryOperation(RecordIndex op, RecordIndex left, RecordIndex right);
// The same for a one-operand operator and its right operand.
void finishUnaryOperation(RecordIndex op, RecordIndex operand);
// The end of a call or an element access: the operator's slot takes the
// value of `operand`, its left neighbour, which goes.
void finishWithLeftOperand(RecordIndex op, RecordIndex operand);
// The end of an operation whose result stays in the operator's own slot (a
// comparison): both operands go, left first.
void removeOperands(RecordIndex op, RecordIndex left, RecordIndex right);
// Puts a number on the right and a register on the left where the operator
// lets its operands change places.
void orderCommutativeOperands(RecordIndex& left, RecordIndex& right);
// One instruction line: mnemonic and operand.
void emitInstruction(std::string_view mnemonic, RecordIndex operand);
// One instruction line: mnemonic, destination, "," and source.
void emitInstruction(std::string_view mnemonic, RecordIndex destination, RecordIndex source);
// Gives the records after a "pass" or "arysub" separator, up to `end` (the
// next separator, or NO_RECORD), a group of their own right after the separator.
void groupAfterSeparator(RecordIndex separator, RecordIndex end);

}  // namespace sbc
