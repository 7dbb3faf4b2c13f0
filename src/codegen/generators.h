// The code generators of the operators, each given the index of its
// operator record.
//
// Every generator ends its case analysis on the kinds of its operands in an
// internal error that no program reaches: the dispatch has made sure that
// each operand exists and has the operator's type, and a typed operand is a
// number, a value in memory (variable, temporary, element) or a register.
// What else a list can hold has no type and is refused before: an operator
// without its operand ("Type mismatch.", as in A + NOT B), a SUB's call, or
// two untyped operands ("An operation on these different types is not
// allowed." from the register request of the size).
#pragma once

#include <cstdint>

namespace sbc {

void generateAddition(int16_t op);
void generateSubtraction(int16_t op);
void generateMultiplication(int16_t op);
void generateDivision(int16_t op);
void generateRemainder(int16_t op);
void generateNegation(int16_t op);

void generateBitwise(int16_t op);
void generateComplement(int16_t op);
void generateComparison(int16_t op);
void generateAssignment(int16_t op);

void generateArgumentPush(int16_t op);
void generateCall(int16_t op);
void generateArrayAccess(int16_t op);
}  // namespace sbc
