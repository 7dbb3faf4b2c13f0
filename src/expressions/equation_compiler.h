// The equation compiler: the one entry through which every statement
// compiles an expression, reducing its lists operator by operator in
// precedence order and, for a condition, ending in a test and jump.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "symbols/vocabulary_ids.h"

namespace sbc {

// What an expression is compiled as.
enum class EquationMode : int16_t {
    MODE_VALUE = 0,       // a value left in equationCompiler.result
    MODE_ASSIGNMENT = 1,  // a statement: its first "=" assigns
    MODE_CONDITION = 2,   // a condition that jumps to trueLabel or falseLabel
    MODE_STATEMENT = 3,   // a statement of its own: an assignment, or a call alone
};
using enum EquationMode;

// Where the records of the expression come from.
enum class EquationSource : int16_t {
    PARSE_TOKENS = 1,       // parsed from tokens start to end
    PREBUILT_EQUATION = 2,  // already in the record table
};
using enum EquationSource;

// What one compileEquation call leaves behind and what its condition jumps to.
struct EquationCompilerState {
    int16_t result = 0;          // record holding the value of the expression just compiled
    bool conditionMode = false;  // a statement's condition is being compiled
    bool wholeCondition = false; // a comparison spanning the whole condition emitted its own jumps
    int32_t trueTarget = 0;      // label a condition jumps to when true (0: falls through)
    int32_t falseTarget = 0;     // label a condition jumps to when false (0: falls through)
};
extern EquationCompilerState equationCompiler;

void compileEquation(EquationMode mode, EquationSource source, int16_t start, int16_t end, int32_t trueLabel,
                     int32_t falseLabel);
void solveSubEquation(int16_t startOperator, int16_t list);
int16_t nextOperator(int16_t s);
void testConditionValue(int16_t r);
std::string_view conditionJump(OperatorId operatorId, bool whenFalse);

}  // namespace sbc
