// SUB and FUNCTION definitions and RETURN. A procedure is a far procedure
// with a bp frame, compiled where it stands:
//
//   bp + 6 and up   the parameters, the last one at bp + 6
//   bp + 2 .. 5     the far return address
//   bp + 0          the caller's bp
//   bp - 1 and down the locals, frameSize bytes
//
// The caller pushes every argument as at least a word, and the procedure
// removes them with its far return.
#include <string>

#include "codegen/calls.h"
#include "codegen/runnable.h"
#include "codegen/typed_numbers.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/equation_compiler.h"
#include "expressions/operands.h"
#include "lexer/cursor.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "statements/dim.h"
#include "statements/handlers.h"
#include "statements/statement_loop.h"
#include "support/text.h"
#include "symbols/entities.h"
#include "symbols/vocabulary.h"
#include "symtest/symbol_table.h"

namespace sbc {

namespace {

// The first parameter lies above the return address and the saved bp.
constexpr int16_t FIRST_PARAMETER_OFFSET = 6;

// Bytes a parameter of type `typeId` takes on the stack: a BYTE is pushed
// as a word.
int16_t stackBytes(TypeId typeId) {
    const int16_t size = typeSize(typeId);
    return size == 1 ? int16_t{2} : size;
}

// name AS type: one parameter of procedure `f`, at the cursor.
void compileParameter(FunctionRecord& f) {
    const TokenNumber nameToken = cursor.position;
    if (cursor.atEnd) reportError("Expected: parameter list.");
    advanceToken();
    const TypeId typeId = parseAsType();
    const int16_t argument = addArgument();
    const VariableId variable = declareVariableAt(nameToken, typeId);

    ArgumentRecord& a = argumentRecord(argument);
    a.passing = STORAGE_PARAMETER;
    a.typeId = typeId;
    a.variableId = variable;
    a.sizeInBytes = typeSize(typeId);
    variableRecord(variable).storage = STORAGE_PARAMETER;
    f.argumentBytes = static_cast<int16_t>(f.argumentBytes + stackBytes(typeId));
}

// The parameters lie above bp in the order they were pushed: the last one
// nearest, at bp + 6.
void placeParameters(const FunctionRecord& f) {
    int16_t offset = FIRST_PARAMETER_OFFSET;
    for (int16_t k = f.parameterCount; k >= 1; --k) {
        const ArgumentRecord& a = argumentRecord(static_cast<int16_t>(f.firstArgument + k - 1));
        variableRecord(a.variableId).frameOffset = offset;
        offset = static_cast<int16_t>(offset + stackBytes(a.typeId));
    }
}

void emitPrologue(FunctionId procedure) {
    beginProcedure(procedure);
    emitCode(procedureLabel(procedure), ":");
    emitCodeLine("push bp");
    emitCodeLine("mov bp,sp");
    emitCode("sub sp,", frameSizeName(procedure));
}

// The return label, the release of the frame, the far return that removes
// the arguments, and the value of the frame-size name used by the prologue.
void emitEpilogue(FunctionId procedure, const FunctionRecord& f) {
    const int32_t frameBytes = procedureFrameBytes(f.frameSize);
    emitLabel(f.returnLabel);
    if (frameBytes != 0) emitCodeLine("mov sp,bp");
    emitCodeLine("pop bp");
    emitCodeLine(f.argumentBytes == 0 ? std::string("retf") : concat("retf", decimalText(f.argumentBytes)));
    writeOutputLine(concat(frameSizeName(procedure), " EQU", decimalText(frameBytes)));
    endProcedure(procedure);
}

// The type the value of the expression in the root list will have: that of
// its first operand, since every operator gives its result the type of its
// operands, a call the result type of its procedure and an element the type
// of its array. False when the list holds no operand at all.
bool leadingValueType(RecordIndex list, TypeId& type) {
    for (RecordIndex r = rec(list).first; r > ROOT_RECORD; r = rec(r).next) {
        switch (rec(r).kind) {
            case KIND_OPERATOR: break;
            case KIND_SUB_EQUATION: return leadingValueType(r, type);
            case KIND_ARRAY:
                type = arrayRecord(ArrayId{rec(r).id}).elementType;
                return true;
            default:
                type = rec(r).typeId;
                return true;
        }
    }
    return false;
}

}  // namespace

void compileProcedure() {
    const FunctionId savedProcedure = statementLoop.currentProcedure;
    resetCursor();
    const bool isFunction = acceptToken(KEYWORD_FUNCTION);
    if (!isFunction) expectToken(KEYWORD_SUB);
    const FunctionId procedure = declareFunction(tokenText(cursor.position));
    statementLoop.currentProcedure = procedure;
    FunctionRecord& f = functionRecord(procedure);
    ++symbolTable.currentScope;
    f.returnLabel = newLabel();
    advanceToken();

    int16_t count = 0;
    if (acceptToken(KEYWORD_OPEN_PAREN)) {
        f.firstArgument = static_cast<int16_t>(entities.argumentCount + 1);
        do {
            ++count;
            compileParameter(f);
        } while (acceptToken(KEYWORD_COMMA));
        expectToken(KEYWORD_CLOSE_PAREN);
    }
    f.returnType = TYPE_NONE;
    if (isFunction) {
        f.returnType = parseAsType();
        // No register can hold an 8-byte result.
        if (f.returnType == TYPE_DOUBLE) reportError("Syntax error : A FUNCTION cannot be of type DOUBLE.");
    }
    expectEnd();
    f.parameterCount = count;
    f.frameSize = 0;

    emitPrologue(procedure);
    placeParameters(f);
    compileStatements();
    emitEpilogue(procedure, f);

    statementLoop.currentProcedure = savedProcedure;
    closeScope();
}

void compileReturn() {
    expectToken(KEYWORD_RETURN);
    const FunctionRecord& f = functionRecord(statementLoop.currentProcedure);
    if (f.returnType != TYPE_NONE) {
        expectMore();
        // The value's type is checked before any of its code is written.
        parseEquation(cursor.position, NO_TOKEN_NUMBER);
        TypeId valueType = TYPE_NONE;
        if (leadingValueType(ROOT_RECORD, valueType) && valueType != f.returnType && !vocabulary.extended) {
            reportError("Type mismatch.");
        }
        const RecordIndex value = compileBuiltValue();
        if (vocabulary.extended) adaptToType(value, f.returnType);
        if (rec(value).typeId != f.returnType) reportError("Type mismatch.");
        Register request = resultRegister(f.returnType);
        loadIntoRegister(request, value);
    } else if (!cursor.atEnd) {
        reportError("Syntax error : A SUB cannot return a value: illegal equation");
    }
    emitJump(f.returnLabel);
}

}  // namespace sbc
