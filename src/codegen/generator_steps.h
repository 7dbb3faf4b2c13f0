// The steps that several operator generators share: instruction lines over
// operand records, the order of commutative operands, the group of one
// argument or subscript, and the end of an operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "support/indices.h"
#include "support/text.h"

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
// A mnemonic and the blank after it ("mov "), in a block of eight
// characters that the line takes as one piece (TextWriter::appendBlock).
using MnemonicText = BlockText<8>;
// The mnemonic given as a literal, as its block: the copy has a size known
// at compile time, so the block becomes a constant.
template <size_t N>
[[gnu::always_inline]] inline MnemonicText mnemonicText(const char (&mnemonic)[N]) {
    static_assert(N >= 2 && N - 1 <= MnemonicText().chars.size(), "a mnemonic fits its block");
    MnemonicText text;
    std::memcpy(text.chars.data(), mnemonic, N - 1);
    text.size = static_cast<uint8_t>(N - 1);
    return text;
}
// One instruction line: mnemonic and operand.
void emitInstruction(std::string_view mnemonic, RecordIndex operand);
void emitInstruction(MnemonicText mnemonic, RecordIndex operand);
// One instruction line: mnemonic, destination, "," and source.
void emitInstruction(std::string_view mnemonic, RecordIndex destination, RecordIndex source);
void emitInstruction(MnemonicText mnemonic, RecordIndex destination, RecordIndex source);
// A mnemonic written as a literal ("add ") takes these, which hand on its
// block; one chosen while the compiler runs takes the text.
template <size_t N>
[[gnu::always_inline]] inline void emitInstruction(const char (&mnemonic)[N], RecordIndex operand) {
    emitInstruction(mnemonicText(mnemonic), operand);
}
template <size_t N>
[[gnu::always_inline]] inline void emitInstruction(const char (&mnemonic)[N], RecordIndex destination, RecordIndex source) {
    emitInstruction(mnemonicText(mnemonic), destination, source);
}
// Gives the records after a "pass" or "arysub" separator, up to `end` (the
// next separator, or NO_RECORD), a group of their own right after the separator.
void groupAfterSeparator(RecordIndex separator, RecordIndex end);

}  // namespace sbc
