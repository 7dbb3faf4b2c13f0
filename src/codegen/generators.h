// The code generators of the operators, each given the index of its
// operator record.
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
