// Procedure calls and argument pushes. A call f(a, b) arrives as the list
// [f, call, G] with G = [pass, a, pass, b]: the call checks the list against
// the procedure's parameters, gives every argument a group of its own, saves
// the registers that hold values (and pushes the element offsets in si and
// di), has each "pass" push its argument, first to last, and calls. A
// FUNCTION's result is then a register; the procedure removes its arguments
// itself.
#include <array>
#include <string>

#include "codegen/array_access.h"
#include "codegen/calls.h"
#include "codegen/dispatch.h"
#include "codegen/generator_steps.h"
#include "codegen/generators.h"
#include "codegen/typed_numbers.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/operands.h"
#include "output/output.h"
#include "output/runnable.h"
#include "support/text.h"
#include "symbols/vocabulary.h"
#include "symbols/entities.h"
#include "symtest/symbol_table.h"

namespace sbc {

namespace {

constexpr int16_t MAX_CALL_ARGUMENTS = 40;

// The "pass" records of one call, in source order, from entry 1.
struct ArgumentList {
    std::array<RecordIndex, MAX_CALL_ARGUMENTS + 1> passes{};  // record of each argument's "pass"
    int16_t count = 0;                                          // arguments given
};

const FunctionRecord& procedureOf(RecordIndex f) { return functionRecord(FunctionId{rec(f).id}); }

// The arguments that follow the call: the "pass" records of its list, each
// typed with its parameter's type. A group after a procedure without
// parameters is no argument list, but it stands where one would and counts
// as one argument.
ArgumentList collectArguments(const FunctionRecord& procedure, RecordIndex list) {
    ArgumentList arguments;
    if (list == NO_RECORD || rec(list).kind != KIND_SUB_EQUATION) return arguments;
    if (procedure.parameterCount == 0) {
        arguments.count = 1;
        return arguments;
    }
    for (RecordIndex r = rec(list).first; r > ROOT_RECORD; r = rec(r).next) {
        if (rec(r).kind != KIND_OPERATOR || operatorOf(r) != OP_PASS) continue;
        if (arguments.count == MAX_CALL_ARGUMENTS) reportError("Argument list too long.");
        ++arguments.count;
        arguments.passes[static_cast<size_t>(arguments.count)] = r;
        if (arguments.count <= procedure.parameterCount) {
            const auto parameter = static_cast<int16_t>(procedure.firstArgument + arguments.count - 1);
            rec(r).typeId = argumentRecord(parameter).typeId;
        }
    }
    return arguments;
}

// Every value held in a general register goes to the temporary area before
// the first push: the arguments and the called procedure need the registers.
void saveLiveRegisters() {
    for (int16_t n = registerNumber(REG_AX); n <= registerNumber(REG_EDX); ++n) {
        const RecordIndex holder = valueHolder(registerFromNumber(n));
        if (holder != NO_RECORD) spillToTemporary(holder);
    }
}

// A BYTE argument becomes a word, since a push takes at least a word. The
// value is zero-extended into the word register of its own family; no other
// register holds a value while an argument is pushed.
void widenByteToWord(RecordIndex x) {
    // Unreachable (as the checks below): only a BYTE, which is numeric and
    // sits in a byte register once loaded, is widened.
    if (!typeRecord(rec(x).typeId).isNumeric) reportInternalError(6432);
    if (isMemoryRecord(x)) {
        Register request = ANY_BYTE_REGISTER;
        loadIntoRegister(request, x);
    }
    if (isNumberRecord(x)) {
        rec(x).typeId = TYPE_INTEGER;
        return;
    }
    if (!isRegisterRecord(x)) reportInternalError(2398);
    const Register byte = registerOf(x);
    const Register word = familyMember(RegisterFamily::WORD, familyPosition(byte));
    if (isLowByteRegister(byte)) {
        const std::string high(registerName(familyMember(RegisterFamily::HIGH_BYTE, familyPosition(byte))));
        emitCode("xor ", high, ",", high);
    } else if (isHighByteRegister(byte)) {
        emitCode("movzx ", registerName(word), ",", registerName(byte));
    } else {
        reportInternalError(2398);
    }
    releaseRegister(byte);
    bindRegister(word, x);
    rec(x).typeId = TYPE_INTEGER;
}

// A number given for a BYTE parameter is pushed as it stands; it must fit a
// byte.
bool isByteNumber(RecordIndex x, TypeId parameterType) {
    if (parameterType != TYPE_BYTE || !isNumberRecord(x)) return false;
    const TypeId t = rec(x).typeId;
    if (t != TYPE_BYTE && t != TYPE_INTEGER && t != TYPE_LONG) return false;
    checkNumberFits(rec(x).value, TYPE_BYTE);
    return true;
}

}  // namespace

Register resultRegister(TypeId typeId) {
    switch (typeSize(typeId)) {
        case 1: return REG_AL;
        case 2: return REG_AX;
        case 4: return REG_EAX;
        // Unreachable: a FUNCTION of a type without a result register (DOUBLE) is
        // refused where it is defined.
        default: reportInternalError(2312);
    }
}

void generateCall(RecordIndex op) {
    const RecordIndex f = rec(op).prev;
    const FunctionRecord& procedure = procedureOf(f);
    const ArgumentList arguments = collectArguments(procedure, rec(op).next);
    if (arguments.count != procedure.parameterCount) {
        reportError(concat("Wrong argument list for call to ", symbolName(procedure.symbolSlot), ". There should be",
                           decimalText(procedure.parameterCount), " argument(s), instead of",
                           decimalText(arguments.count)));
    }
    for (int16_t k = 1; k <= arguments.count; ++k) {
        const RecordIndex end = k < arguments.count ? arguments.passes[static_cast<size_t>(k + 1)] : NO_RECORD;
        groupAfterSeparator(arguments.passes[static_cast<size_t>(k)], end);
    }
    traceFormula(ROOT_RECORD);
    saveLiveRegisters();
    const SavedIndexRegisters savedIndexes = pushIndexRegisters();
    for (int16_t k = 1; k <= arguments.count; ++k) compileArgumentPush(arguments.passes[static_cast<size_t>(k)]);

    const OperandText call = callInstruction(operandText(f));
    if (procedure.returnType != TYPE_NONE) {
        const Register result = resultRegister(procedure.returnType);
        claimRegister(result);
        emitCodeLine(call);
        bindRegister(result, f);
    } else {
        emitCodeLine(call);
    }
    popIndexRegisters(savedIndexes);
    finishWithLeftOperand(op, f);
}

void generateArgumentPush(RecordIndex op) {
    const RecordIndex x = rec(op).next;
    const TypeId parameterType = rec(op).typeId;
    if (vocabulary.extended) adaptToType(x, parameterType);
    if (rec(x).typeId != parameterType && !isByteNumber(x, parameterType)) {
        reportError("Function argument type mismatch.");
    }
    if (!isValueRecord(x) && !isNumberRecord(x)) reportError("Internal error: illegal push operation.");
    // A push takes a word or a double word: a DOUBLE has none, as it has
    // no register.
    if (typeSize(rec(x).typeId) > 4) reportError("An operation on these different types is not allowed.");
    if (typeSize(rec(x).typeId) == 1) widenByteToWord(x);
    emitInstruction("push ", x);
    removeEquationRecord(op);
    removeEquationRecord(x);
}

}  // namespace sbc
