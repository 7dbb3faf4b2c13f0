// The equation compiler: the entries through which every statement
// compiles an expression, reducing its lists operator by operator in
// precedence order and, for a condition, ending in a test and jump.
//
// How `x = a + 1` travels from tokens to lines. The tokenizer gives five
// tokens: X (variable), "=" (operator), A (variable), "+" (operator) and 1
// (literal). The parser makes one equation record of each, in one list, the
// root's: [1 X] [2 =] [3 A] [4 +] [5 1]. As a statement, the first "=" of
// the root list becomes the assignment ":=". The reduction then looks at
// the first operator, ":=" (binding 99), and the next one, "+" (binding 3):
// "+" binds tighter, so it is compiled first. Its generator loads A into a
// free register ("mov ax,_A"), adds 1 ("inc ax"), leaves the register in
// the operator's own record 4 and removes records 3 and 5, so the list is
// [1 X] [2 :=] [4 ax]. Now ":=" has no operator after it and is compiled:
// "mov _X,ax". Every line goes through the output writer, which indents
// it and writes ".CODE" first when data was written last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/indices.h"
#include "symbols/vocabulary_ids.h"

namespace sbc {

// Tokens `first` to `last` of the current statement: an expression to parse.
struct TokenRange {
    TokenNumber first;  // the expression's first token
    TokenNumber last;   // its last token
};
// The tokens from `first` to the end of the statement.
TokenRange tokensFrom(TokenNumber first);

// Where a condition jumps: to one label when it holds or to one when it
// fails, and falls through otherwise. Made only by name, so that the two
// labels cannot change places unnoticed.
class JumpTargets {
public:
    static constexpr JumpTargets whenTrue(Label label) { return JumpTargets(label, NO_LABEL); }
    static constexpr JumpTargets whenFalse(Label label) { return JumpTargets(NO_LABEL, label); }
    constexpr Label trueLabel() const { return trueLabel_; }
    constexpr Label falseLabel() const { return falseLabel_; }

private:
    constexpr JumpTargets(Label whenTrue, Label whenFalse) : trueLabel_(whenTrue), falseLabel_(whenFalse) {}
    Label trueLabel_;   // jumped to when the condition holds, NO_LABEL when none
    Label falseLabel_;  // jumped to when it fails, NO_LABEL when none
};

// What one compileEquation call leaves behind and what its condition jumps to.
struct EquationCompilerState {
    RecordIndex result{};          // record holding the value of the expression just compiled
    bool conditionMode = false;    // a statement's condition is being compiled
    bool wholeCondition = false;   // a comparison spanning the whole condition emitted its own jumps
    Label trueTarget = NO_LABEL;   // label a condition jumps to when true (NO_LABEL: falls through)
    Label falseTarget = NO_LABEL;  // label a condition jumps to when false (NO_LABEL: falls through)
};
// Part of the compilation state (driver/compilation.h).
extern EquationCompilerState& equationCompiler;

// The entries through which every statement compiles an expression. Each
// clears the register state, has the tokens parsed into equation records
// (the Built forms take the records a statement placed itself, after
// resetEquation), merges signs and two-character comparisons, and reduces
// the lists operator by operator, the tightest binding first. The record
// that holds the value is left in equationCompiler.result.
//
// A value: returns the record that holds it (a register, memory, a number).
RecordIndex compileValue(TokenRange range);
RecordIndex compileBuiltValue();
// A value whose first "=" outside parentheses assigns (a FOR's begin value);
// returns the record of the assignment's target.
RecordIndex compileAssignment(TokenRange range);
// A statement of its own: an assignment, a call alone, or a value of numbers
// alone; any other value is refused, since nothing would be done with it.
void compileExpressionStatement(TokenRange range);
// A condition: ends in a test and a jump to the target it names (or, for a
// number, in a jump decided at compile time).
void compileCondition(TokenRange range, JumpTargets targets);
void compileBuiltCondition(JumpTargets targets);
// Reduces list `list` (ROOT_RECORD: the root) to one record, compiling its
// operators in order of binding. With startOperator ROOT_RECORD the list is taken from its
// start; a list that is already a single value just names it. Otherwise
// startOperator is the operator to begin at: it is compiled at once unless
// the next operator of the list binds tighter, which is then reduced first
// (recursively, so a run of ever tighter operators is compiled from its
// tightest end). Each compiled operator leaves its result in its own record,
// so the next operation finds it as its neighbour. When the list is done,
// equationCompiler.result names the record that holds its value (for the
// root, the expression's value).
void solveSubEquation(RecordIndex startOperator, RecordIndex list);
// The test of a condition that ended as a value: "or r,r" (a value in
// memory is loaded first); nothing for a number.
void testConditionValue(RecordIndex r);
// The conditional jump of a comparison: taken when it holds, or with
// `whenFalse`, when it fails ("jle " for ">" then).
std::string_view conditionJump(OperatorId operatorId, bool whenFalse);

}  // namespace sbc
