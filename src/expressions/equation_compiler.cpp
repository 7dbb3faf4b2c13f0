#include "expressions/equation_compiler.h"

#include "codegen/dispatch.h"
#include "codegen/output.h"
#include "symbols/vocabulary.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/operands.h"

namespace sbc {

int16_t equationResult = 0;
int16_t conditionMode = 0;
int16_t wholeConditionFlag = 0;
int32_t trueTarget = 0;
int32_t falseTarget = 0;

namespace {

int16_t precedenceOf(int16_t op) {
    const int16_t id = rec(op).id;
    if (id < 1 || id > OPERATOR_CAPACITY) reportInternalError(1985);
    return operatorTable[static_cast<size_t>(id)].precedence;
}

// A condition that ended as a number branches on it at compile time.
void branchOnNumber(int32_t value, int32_t trueLabel, int32_t falseLabel) {
    if (trueLabel != 0 && falseLabel == 0 && value != 0) emitCodeLine("jmp " + labelName(trueLabel));
    if (falseLabel != 0 && trueLabel == 0 && value == 0) emitCodeLine("jmp " + labelName(falseLabel));
}

}  // namespace

void compileEquation(int16_t mode, int16_t parseFlag, int16_t start, int16_t end, int32_t trueLabel,
                     int32_t falseLabel) {
    clearRegisterStates();
    if (parseFlag == PARSE_TOKENS) parseEquation(start, end, 0);
    if (mode == MODE_ASSIGNMENT) {
        for (int16_t r = rec(0).first; r > 0; r = rec(r).next) {
            if (rec(r).kind != KIND_OPERATOR) continue;
            if (rec(r).id == OP_EQUAL) {
                rec(r).id = OP_ASSIGN;
                break;
            }
            if (rec(r).id == OP_ASSIGN) break;
        }
    }
    if (mode == MODE_CONDITION) {
        conditionMode = -1;
        wholeConditionFlag = 0;
        falseTarget = falseLabel;
        trueTarget = trueLabel;
    }
    normaliseOperators(0);
    const int32_t savedTempNext = tempNext;
    solveSubEquation(0, 0);
    tempNext = savedTempNext;
    if (mode == MODE_CONDITION) {
        const int16_t r = equationResult;
        if (wholeConditionFlag == 0) testConditionValue(r);
        if (isNumberRecord(r)) {
            branchOnNumber(rec(r).value, trueLabel, falseLabel);
        } else if (wholeConditionFlag == 0) {
            if (trueLabel != 0 && falseLabel == 0) {
                emitCodeLine("jz $+5");
                emitCodeLine("jmp " + labelName(trueLabel));
            } else if (falseLabel != 0 && trueLabel == 0) {
                emitCodeLine("jnz $+5");
                emitCodeLine("jmp " + labelName(falseLabel));
            }
        }
        conditionMode = 0;
    }
}

void solveSubEquation(int16_t startOperator, int16_t list) {
    int16_t op = startOperator;
    if (startOperator == 0) {
        const int16_t f = rec(list).first;
        if (f <= 0 || f == list) {
            // The list's value already sits in the list record itself.
            equationResult = list;
            return;
        }
        op = nextOperator(f);
        if (op == -1) {
            // A single element: its value moves into the list record; a group
            // is solved first, so that a group of any depth ends holding it.
            if (rec(f).kind == KIND_SUB_EQUATION) solveSubEquation(0, f);
            swapEquationRecords(list, f);
            equationResult = list;
            return;
        }
    }
    const int16_t p = precedenceOf(op);
    const int16_t op2 = rec(op).next == -1 ? -1 : nextOperator(rec(op).next);
    if (op2 == -1) {
        equationResult = compileOperation(op);
        return;
    }
    if (precedenceOf(op2) < p) {
        solveSubEquation(op2, rec(op2).parent);
        solveSubEquation(0, rec(op2).parent);
        return;
    }
    equationResult = compileOperation(op);
    solveSubEquation(0, rec(op2).parent);
}

int16_t nextOperator(int16_t s) {
    if (rec(s).kind == KIND_OPERATOR) return s;
    const int16_t n = rec(s).next;
    if (n == -1) return -1;
    if (rec(n).kind == KIND_OPERATOR) return n;
    reportError("Syntax error : No operator between equation elements.");
}

void testConditionValue(int16_t r) {
    int16_t request = sizeRequest(rec(r).typeId);
    switch (rec(r).kind) {
        case KIND_VARIABLE:
        case KIND_TEMPORARY:
            loadIntoRegister(request, r);
            emitCodeLine("or " + operandText(r) + "," + operandText(r));
            break;
        case KIND_REGISTER:
            emitCodeLine("or " + operandText(r) + "," + operandText(r));
            break;
        case KIND_NUMBER:
        case KIND_CONSTANT:
            break;
        default:
            reportInternalError(3573);
    }
}

std::string conditionJump(int16_t operatorId, bool whenFalse) {
    switch (operatorId) {
        case OP_EQUAL: return whenFalse ? "jne " : "je ";
        case OP_GREATER: return whenFalse ? "jle " : "jg ";
        case OP_LESS: return whenFalse ? "jge " : "jl ";
        case OP_LESS_EQUAL: return whenFalse ? "jg " : "jle ";
        case OP_GREATER_EQUAL: return whenFalse ? "jl " : "jge ";
        case OP_NOT_EQUAL: return whenFalse ? "je " : "jne ";
        default: reportInternalError(3985);
    }
}

void resetEquationCompiler() {
    equationResult = 0;
    conditionMode = 0;
    wholeConditionFlag = 0;
    trueTarget = 0;
    falseTarget = 0;
}

}  // namespace sbc
