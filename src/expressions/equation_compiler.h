// The equation compiler: the one entry through which every statement
// compiles an expression, reducing its lists operator by operator in
// precedence order and, for a condition, ending in a test and jump.
#pragma once

#include <cstdint>
#include <string>

namespace sbc {

constexpr int16_t MODE_VALUE = 0;
constexpr int16_t MODE_ASSIGNMENT = 1;
constexpr int16_t MODE_CONDITION = 2;

constexpr int16_t PARSE_TOKENS = 1;
constexpr int16_t PREBUILT_EQUATION = 2;

extern int16_t equationResult;
extern int16_t conditionMode;
extern int16_t wholeConditionFlag;
extern int32_t trueTarget;
extern int32_t falseTarget;

void compileEquation(int16_t mode, int16_t parseFlag, int16_t start, int16_t end, int32_t trueLabel,
                     int32_t falseLabel);
void solveSubEquation(int16_t startOperator, int16_t list);
int16_t nextOperator(int16_t s);
void testConditionValue(int16_t r);
std::string conditionJump(int16_t operatorId, bool whenFalse);

void resetEquationCompiler();

}  // namespace sbc
