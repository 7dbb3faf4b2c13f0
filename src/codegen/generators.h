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

#include "support/indices.h"

namespace sbc {

void generateAddition(RecordIndex op);
void generateSubtraction(RecordIndex op);
void generateMultiplication(RecordIndex op);
void generateDivision(RecordIndex op);
void generateRemainder(RecordIndex op);
void generateNegation(RecordIndex op);

void generateBitwise(RecordIndex op);
void generateComplement(RecordIndex op);
void generateComparison(RecordIndex op);
void generateAssignment(RecordIndex op);

void generateArgumentPush(RecordIndex op);
void generateCall(RecordIndex op);
void generateArrayAccess(RecordIndex op);
}  // namespace sbc
