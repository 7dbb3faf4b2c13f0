// The steps that several operator generators share: instruction lines over
// operand records, the order of commutative operands, the group of one
// argument or subscript, and the end of an operation.
#pragma once

#include <cstdint>
#include <string_view>

namespace sbc {

// The steps every two-operand generator ends with: the operator's slot takes
// the result from the left operand's slot, and the spent records go.
void finishBinaryOperation(int16_t op, int16_t left, int16_t right);
// The same for a one-operand operator and its right operand.
void finishUnaryOperation(int16_t op, int16_t operand);
// Puts a number on the right and a register on the left where the operator
// lets its operands change places.
void orderCommutativeOperands(int16_t& left, int16_t& right);
// One instruction line: mnemonic and operand.
void emitInstruction(std::string_view mnemonic, int16_t operand);
// One instruction line: mnemonic, destination, "," and source.
void emitInstruction(std::string_view mnemonic, int16_t destination, int16_t source);
// Gives the records after a "pass" or "arysub" separator, up to `end` (the
// next separator, or -1), a group of their own right after the separator.
void groupAfterSeparator(int16_t separator, int16_t end);

}  // namespace sbc
