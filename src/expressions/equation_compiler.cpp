#include "expressions/equation_compiler.h"

#include <array>

#include "codegen/dispatch.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/operands.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "output/runnable.h"
#include "support/enums.h"
#include "support/stage_times.h"
#include "symbols/vocabulary.h"
#include "support/text.h"

namespace sbc {


namespace {

// Record s when it is an operator, else the operator after it; NO_RECORD at
// the end of the list. Two operands in a row are reported. Inlined into
// the reduction, which asks it twice at every step.
inline RecordIndex nextOperator(RecordIndex s) {
    if (rec(s).kind == KIND_OPERATOR) return s;
    const RecordIndex n = rec(s).next;
    if (n == NO_RECORD) return NO_RECORD;
    if (rec(n).kind == KIND_OPERATOR) return n;
    reportError("Syntax error : No operator between equation elements.");
}

int16_t precedenceOf(RecordIndex op) {
    const OperatorId id = operatorOf(op);
    // Unreachable: operator ids come from the vocabulary, and the words of the
    // operators that the compiler makes itself cannot be spelled in a source.
    if (raw(id) < 1 || raw(id) > OPERATOR_CAPACITY) reportInternalError(1985);
    return operatorRecord(id).precedence;
}

// The records of an equation that a statement built by hand may hold
// values in registers: they hold them again after the clearing.
void bindHeldRegisters() {
    // Records past the highest one handed out are all free.
    for (RecordIndex r = ROOT_RECORD; r <= equation.highest; r = followingRecord(r)) {
        if (rec(r).kind == KIND_REGISTER) bindRegister(registerOf(r), r);
    }
}

// The first "=" of the expression itself (not of a group in it) becomes
// the assignment; false when there is none.
bool markAssignment() {
    for (RecordIndex r = rec(ROOT_RECORD).first; r > ROOT_RECORD; r = rec(r).next) {
        if (rec(r).kind != KIND_OPERATOR) continue;
        if (operatorOf(r) == OP_EQUAL) {
            setOperator(r, OP_ASSIGN);
            return true;
        }
        if (operatorOf(r) == OP_ASSIGN) return true;
    }
    return false;
}

// True when the expression is one call and nothing else: a SUB or FUNCTION
// name, its call operator and the argument list if it has one.
bool isCallAlone() {
    const RecordIndex name = rec(ROOT_RECORD).first;
    if (name <= ROOT_RECORD || rec(name).kind != KIND_FUNCTION) return false;
    const RecordIndex call = rec(name).next;
    if (call <= ROOT_RECORD || rec(call).kind != KIND_OPERATOR || operatorOf(call) != OP_CALL) return false;
    const RecordIndex arguments = rec(call).next;
    return arguments == NO_RECORD || (rec(arguments).kind == KIND_SUB_EQUATION && rec(arguments).next == NO_RECORD);
}

// True when tokens start to end name no variable, array or procedure: a
// value of numbers alone, which is folded and needs no code. As a
// statement it reads and computes nothing and is kept as a placeholder.
bool isConstantValue(TokenNumber start, TokenNumber end) {
    for (TokenNumber t = start; t <= end; t = nextToken(t)) {
        const SymbolClass c = tokenAt(t).tokenClass;
        if (c == CLASS_VARIABLE || c == CLASS_ARRAY || c == CLASS_FUNCTION) return false;
    }
    return true;
}

// A condition that ended as a number branches on it at compile time.
void branchOnNumber(int32_t value, Label trueLabel, Label falseLabel) {
    if (trueLabel != NO_LABEL && falseLabel == NO_LABEL && value != 0) emitJump(trueLabel);
    if (falseLabel != NO_LABEL && trueLabel == NO_LABEL && value == 0) emitJump(falseLabel);
}

// What an expression is compiled as.
enum class EquationMode : int16_t {
    MODE_VALUE = 0,       // a value left in equationCompiler.result
    MODE_ASSIGNMENT = 1,  // its first "=" assigns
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

// The one path of every entry: the expression of `source` (tokens start to
// end, or the records already placed) compiled as `mode`; a condition jumps
// to trueLabel or falseLabel. The mode and the source are constants of each
// entry: the tests on them are decided when the compiler is compiled, where
// at run time they would follow the statements and be mispredicted.
template <EquationMode mode, EquationSource source>
void compileEquation(TokenNumber start, TokenNumber end, Label trueLabel, Label falseLabel) {
    const StageScope stageScope(Stage::REDUCE);
    clearRegisterStates();
    if (source == PARSE_TOKENS) {
        parseEquation(start, end);
    } else {
        bindHeldRegisters();
    }
    if (mode == MODE_ASSIGNMENT || mode == MODE_STATEMENT) {
        const bool assigns = markAssignment();
        if (mode == MODE_STATEMENT && !assigns && !isCallAlone() && !isConstantValue(start, end)) {
            reportError("Syntax error : This statement does nothing with its value.");
        }
    }
    if (mode == MODE_CONDITION) {
        equationCompiler.conditionMode = true;
        equationCompiler.wholeCondition = false;
        equationCompiler.falseTarget = falseLabel;
        equationCompiler.trueTarget = trueLabel;
    }
    if (source != PARSE_TOKENS || equation.signsToNormalise) normaliseOperators(ROOT_RECORD);
    const TemporaryMark temporaries = markTemporaries();
    solveSubEquation(ROOT_RECORD, ROOT_RECORD);
    releaseTemporaries(temporaries);
    if (mode == MODE_CONDITION) {
        const RecordIndex r = equationCompiler.result;
        // A comparison that folded to a number is tested like any number:
        // its type must be one a condition can have.
        if (!equationCompiler.wholeCondition || isNumberRecord(r)) testConditionValue(r);
        if (isNumberRecord(r)) {
            branchOnNumber(rec(r).value, trueLabel, falseLabel);
        } else if (!equationCompiler.wholeCondition) {
            if (trueLabel != NO_LABEL && falseLabel == NO_LABEL) {
                emitJumpIfNonZero(trueLabel);
            } else if (falseLabel != NO_LABEL && trueLabel == NO_LABEL) {
                emitJumpIfZero(falseLabel);
            }
        }
        equationCompiler.conditionMode = false;
    }
}

}  // namespace

TokenRange tokensFrom(TokenNumber first) { return {first, lastToken()}; }

RecordIndex compileValue(TokenRange range) {
    compileEquation<MODE_VALUE, PARSE_TOKENS>(range.first, range.last, NO_LABEL, NO_LABEL);
    return equationCompiler.result;
}

RecordIndex compileBuiltValue() {
    compileEquation<MODE_VALUE, PREBUILT_EQUATION>(NO_TOKEN_NUMBER, NO_TOKEN_NUMBER, NO_LABEL, NO_LABEL);
    return equationCompiler.result;
}

RecordIndex compileAssignment(TokenRange range) {
    compileEquation<MODE_ASSIGNMENT, PARSE_TOKENS>(range.first, range.last, NO_LABEL, NO_LABEL);
    return equationCompiler.result;
}

void compileExpressionStatement(TokenRange range) {
    compileEquation<MODE_STATEMENT, PARSE_TOKENS>(range.first, range.last, NO_LABEL, NO_LABEL);
}

void compileCondition(TokenRange range, JumpTargets targets) {
    compileEquation<MODE_CONDITION, PARSE_TOKENS>(range.first, range.last, targets.trueLabel(), targets.falseLabel());
}

void compileBuiltCondition(JumpTargets targets) {
    compileEquation<MODE_CONDITION, PREBUILT_EQUATION>(NO_TOKEN_NUMBER, NO_TOKEN_NUMBER, targets.trueLabel(), targets.falseLabel());
}

void solveSubEquation(RecordIndex startOperator, RecordIndex list) {
    // Each pass of the loop is one step of the reduction: from the list's
    // start (op is ROOT_RECORD) or from a given operator. A step that
    // compiles an operator and goes on with the list starts the list again.
    RecordIndex op = startOperator;
    for (;;) {
        if (op == ROOT_RECORD) {
            // A group that has been reduced to a single record holds its value
            // in its own record now (the root list does so once it is no longer free).
            const EquationKind kind = rec(list).kind;
            if (kind != KIND_SUB_EQUATION && kind != KIND_FREE) {
                equationCompiler.result = list;
                return;
            }
            const RecordIndex f = rec(list).first;
            if (f <= ROOT_RECORD || f == list) {
                // The list's value already sits in the list record itself.
                equationCompiler.result = list;
                return;
            }
            op = nextOperator(f);
            if (op == NO_RECORD) {
                // A single element: its value moves into the list record; a group
                // is solved first, so that a group of any depth ends holding it.
                if (rec(f).kind == KIND_SUB_EQUATION) solveSubEquation(ROOT_RECORD, f);
                swapEquationRecords(list, f);
                equationCompiler.result = list;
                return;
            }
        }
        const int16_t p = precedenceOf(op);
        const RecordIndex after = rec(op).next;
        const RecordIndex op2 = after == NO_RECORD ? NO_RECORD : nextOperator(after);
        if (op2 == NO_RECORD) {
            equationCompiler.result = compileOperation(op);
            return;
        }
        if (precedenceOf(op2) < p) {
            // The list is taken before op2 is compiled: op2's slot is freed on
            // the way, and a call may hand it out again for an argument group.
            list = rec(op2).parent;
            solveSubEquation(op2, list);
        } else {
            equationCompiler.result = compileOperation(op);
            list = rec(op2).parent;
        }
        op = ROOT_RECORD;
    }
}

void testConditionValue(RecordIndex r) {
    Register request = sizeRequest(rec(r).typeId);
    switch (rec(r).kind) {
        case KIND_VARIABLE:
        case KIND_TEMPORARY:
        case KIND_ARRAY:
            loadIntoRegister(request, r);
            emitCode("or ", operandText(r), ",", operandText(r));
            break;
        case KIND_REGISTER:
            emitCode("or ", operandText(r), ",", operandText(r));
            break;
        case KIND_NUMBER:
        case KIND_CONSTANT:
            break;
        default:
            // Unreachable: the size request above refuses a value without a type.
            reportInternalError(3573);
    }
}

namespace {

// The jumps of the six comparisons, from OP_EQUAL to OP_NOT_EQUAL in the
// order of their ids: the jump taken when the comparison holds, then the
// one taken when it fails. A table rather than a jump on the operator,
// which follows the source and cannot be predicted.
struct ComparisonJumps {
    std::string_view whenTrue;   // taken when the comparison holds
    std::string_view whenFalse;  // taken when it fails
};
constexpr std::array<ComparisonJumps, 6> COMPARISON_JUMPS{{
    {"je ", "jne "},   // OP_EQUAL
    {"jg ", "jle "},   // OP_GREATER
    {"jl ", "jge "},   // OP_LESS
    {"jle ", "jg "},   // OP_LESS_EQUAL
    {"jge ", "jl "},   // OP_GREATER_EQUAL
    {"jne ", "je "},   // OP_NOT_EQUAL
}};
static_assert(raw(OP_GREATER) == raw(OP_EQUAL) + 1 && raw(OP_LESS) == raw(OP_EQUAL) + 2 &&
                  raw(OP_LESS_EQUAL) == raw(OP_EQUAL) + 3 && raw(OP_GREATER_EQUAL) == raw(OP_EQUAL) + 4 &&
                  raw(OP_NOT_EQUAL) == raw(OP_EQUAL) + 5,
              "the table follows the comparisons' ids");

}  // namespace

std::string_view conditionJump(OperatorId operatorId, bool whenFalse) {
    const int32_t entry = raw(operatorId) - raw(OP_EQUAL);
    // Unreachable: only the six comparisons ask for a jump.
    if (static_cast<uint32_t>(entry) >= COMPARISON_JUMPS.size()) reportInternalError(3985);
    const ComparisonJumps& jumps = COMPARISON_JUMPS[static_cast<size_t>(entry)];
    return whenFalse ? jumps.whenFalse : jumps.whenTrue;
}

}  // namespace sbc
