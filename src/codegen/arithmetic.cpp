// Addition, subtraction, multiplication, division, remainder and negation
// over BYTE, INTEGER and LONG values: numbers are folded, and 0, 1 and
// powers of two get cheaper instructions.
#include <string>

#include "codegen/generator_steps.h"
#include "codegen/generators.h"
#include "codegen/power_of_two.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/operands.h"
#include "output/output.h"
#include "support/text.h"
#include "symbols/entities.h"

namespace sbc {

namespace {

// The fixed registers of multiplication, division and remainder.
struct FixedRegisters {
    Register accumulator;       // holds the left operand and the result (al, ax, eax)
    Register second;            // takes a number right operand (bl, cx, ecx)
    Register high;              // the high half of the product or dividend, the remainder (ah, dx, edx)
    std::string_view signExtension;  // extends the accumulator's sign into `high` before a division
};

// For a BYTE the pair is ah:al, that is ax, so idiv leaves the quotient in al and the remainder in
// ah. The wider sizes use dx:ax and edx:eax in the same way, and any size other than byte or word
// falls to the 32-bit set.
FixedRegisters fixedRegisters(TypeId typeId) {
    switch (sizeRequest(typeId)) {
        case ANY_BYTE_REGISTER: return {REG_AL, REG_BL, REG_AH, "cbw"};
        case ANY_WORD_REGISTER: return {REG_AX, REG_CX, REG_DX, "cwd"};
        default: return {REG_EAX, REG_ECX, REG_EDX, "cdq"};
    }
}

void load(Register request, RecordIndex r) { loadIntoRegister(request, r); }

void makeNumber(RecordIndex r, int32_t value) {
    rec(r).kind = KIND_NUMBER;
    rec(r).value = value;
}

// The width in bits of operand r's type.
int16_t operandBits(RecordIndex r) { return static_cast<int16_t>(8 * typeSize(rec(r).typeId)); }

// Keeps the low 32 bits, whatever the operand type: 2147483647 + 1, computed in 64 bits, becomes
// -2147483648.
int32_t wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// Division truncated toward zero; the most negative value divided by -1
// gives itself, as the 32-bit hardware result would wrap to.
int32_t foldQuotient(int32_t a, int32_t b) {
    // The 64-bit negation matters for -2147483648, whose quotient by -1 does not fit an int32_t
    // and would be undefined in a plain division. A zero divisor is reported by the callers before
    // they fold.
    if (b == -1) return wrap(-static_cast<int64_t>(a));
    return a / b;
}

int32_t foldRemainder(int32_t a, int32_t b) {
    // Dividing by -1 leaves no remainder, and the % operator would be undefined for the most
    // negative value. Otherwise the sign follows the dividend, as with idiv: -7 and 3 give -1.
    if (b == -1) return 0;
    return a % b;
}

void emitShift(std::string_view mnemonic, RecordIndex r, int16_t exponent) {
    TextWriter line = beginCodeLine();
    line.append(mnemonic);
    writeOperandText(line, r);
    line.append(',').appendDecimal(exponent);
    endCodeLine(line);
}

// Exact signed division by 2^e: negative dividends are biased by 2^e - 1
// before the arithmetic shift, so the quotient is truncated toward zero.
void emitSignedShiftDivision(RecordIndex r, int16_t exponent) {
    const OperandText reg = operandText(r);
    const Label label = newLabel();
    emitCode("or ", reg, ",", reg);
    emitJumpTo("jns ", label);
    emitCode("add ", reg, ",", decimalText((int64_t{1} << exponent) - 1));
    emitLabel(label);
    emitCode("sar ", reg, ",", decimalText(exponent));
}

// The one-operand multiply or divide with the left operand in the
// accumulator: optionally the number right operand into the second
// register, the high register freed, the sign extension and the instruction.
void multiplyOrDivide(const FixedRegisters& fixed, RecordIndex left, RecordIndex right, bool loadRight, bool divide) {
    load(fixed.accumulator, left);
    if (loadRight) load(fixed.second, right);
    claimRegister(fixed.high);
    if (divide) emitCodeLine(fixed.signExtension);
    emitInstruction(divide ? "idiv " : "imul ", right);
}

}  // namespace

void generateAddition(RecordIndex op) {
    RecordIndex l = rec(op).prev;
    RecordIndex r = rec(op).next;
    orderCommutativeOperands(l, r);
    const Register request = sizeRequest(rec(l).typeId);
    if (isNumberRecord(l) && isNumberRecord(r)) {
        makeNumber(l, wrap(int64_t{rec(l).value} + rec(r).value));
    } else if ((isMemoryRecord(l) || isRegisterRecord(l)) && isNumberRecord(r)) {
        const int32_t v = rec(r).value;
        if (v == 0) {
            // nothing to add: the operand itself is the result
        } else {
            if (isMemoryRecord(l)) load(request, l);
            if (v == 1) {
                emitInstruction("inc ", l);
            } else {
                emitInstruction("add ", l, r);
            }
        }
    } else if (isMemoryRecord(l) && isMemoryRecord(r)) {
        load(request, l);
        emitInstruction("add ", l, r);
    } else if (isRegisterRecord(l) && isValueRecord(r)) {
        emitInstruction("add ", l, r);
    } else {
        // Unreachable: the dispatch checked the operands' types, so each is a
        // number, a value in memory or a register (generators.h).
        reportInternalError(13524);
    }
    finishBinaryOperation(op, l, r);
}

void generateSubtraction(RecordIndex op) {
    const RecordIndex l = rec(op).prev;
    const RecordIndex r = rec(op).next;
    const Register request = sizeRequest(rec(l).typeId);
    if (isNumberRecord(l) && isNumberRecord(r)) {
        makeNumber(l, wrap(int64_t{rec(l).value} - rec(r).value));
    } else if (isNumberRecord(l) && isValueRecord(r)) {
        load(request, l);
        emitInstruction("sub ", l, r);
    } else if ((isMemoryRecord(l) || isRegisterRecord(l)) && isNumberRecord(r)) {
        const int32_t v = rec(r).value;
        if (v != 0) {
            if (isMemoryRecord(l)) load(request, l);
            if (v == 1) {
                emitInstruction("dec ", l);
            } else {
                emitInstruction("sub ", l, r);
            }
        }
    } else if ((isMemoryRecord(l) || isRegisterRecord(l)) && isValueRecord(r)) {
        if (isMemoryRecord(l)) load(request, l);
        emitInstruction("sub ", l, r);
    } else {
        // Unreachable: the dispatch checked the operands' types, so each is a
        // number, a value in memory or a register (generators.h).
        reportInternalError(-13524);
    }
    finishBinaryOperation(op, l, r);
}

void generateMultiplication(RecordIndex op) {
    RecordIndex l = rec(op).prev;
    RecordIndex r = rec(op).next;
    orderCommutativeOperands(l, r);
    const bool leftNumber = isNumberRecord(l);
    const bool leftMemory = isMemoryRecord(l);
    const bool leftRegister = isRegisterRecord(l);
    if (isNumberRecord(r) && rec(r).value == 0) {
        reportWarning("Multiplication with 0");
        // The left operand becomes the number 0; the code below still goes
        // by the kinds the operands had, so the product is 0 at run time.
        if (leftRegister) releaseRegister(registerOf(l));
        // An element's address is spent with it.
        if (isElementRecord(l)) releaseElementIndex(l);
        makeNumber(l, 0);
    }
    const FixedRegisters fixed = fixedRegisters(rec(l).typeId);
    const Register request = sizeRequest(rec(l).typeId);
    const bool rightNumber = isNumberRecord(r);
    const int16_t exponent = rightNumber ? powerOfTwoExponent(rec(r).value) : 0;
    if (leftMemory) {
        if (rightNumber && exponent != 0) {
            load(request, l);
            emitShift("shl ", l, exponent);
        } else if (rightNumber) {
            multiplyOrDivide(fixed, l, r, true, false);
        } else if (isMemoryRecord(r)) {
            multiplyOrDivide(fixed, l, r, false, false);
        } else {
            // Unreachable: the dispatch checked the operands' types (generators.h).
            reportInternalError(321);
        }
    } else if (leftNumber && rightNumber) {
        makeNumber(l, wrap(static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(rec(l).value)) *
                                                static_cast<uint32_t>(rec(r).value))));
    } else if (leftRegister) {
        if (isRegisterRecord(r)) {
            if (registerOf(r) == fixed.accumulator) swapEquationRecords(l, r);
            multiplyOrDivide(fixed, l, r, false, false);
        } else if (isMemoryRecord(r)) {
            multiplyOrDivide(fixed, l, r, false, false);
        } else if (rightNumber && exponent != 0) {
            emitShift("shl ", l, exponent);
        } else if (rightNumber) {
            multiplyOrDivide(fixed, l, r, true, false);
        } else {
            // Unreachable: the dispatch checked the operands' types (generators.h).
            reportInternalError(32211);
        }
    } else {
        // Unreachable: the dispatch checked the operands' types, so each is a
        // number, a value in memory or a register (generators.h).
        reportInternalError(32211);
    }
    finishBinaryOperation(op, l, r);
}

void generateDivision(RecordIndex op) {
    const RecordIndex l = rec(op).prev;
    const RecordIndex r = rec(op).next;
    if (isNumberRecord(r) && rec(r).value == 0) reportError("Division through 0");
    const FixedRegisters fixed = fixedRegisters(rec(l).typeId);
    const bool rightNumber = isNumberRecord(r);
    const int16_t exponent = rightNumber ? powerOfTwoExponent(rec(r).value) : 0;
    if (isValueRecord(l) && exponent >= operandBits(l)) {
        // Every value of the operand's type, the most negative one
        // included, lies closer to 0 than 2^e: the quotient is 0.
        if (isRegisterRecord(l)) releaseRegister(registerOf(l));
        makeNumber(l, 0);
    } else if (isValueRecord(l)) {
        if (rightNumber && exponent != 0) {
            // A value in memory is shifted in the second register.
            if (isMemoryRecord(l)) load(fixed.second, l);
            emitSignedShiftDivision(l, exponent);
        } else if (rightNumber) {
            multiplyOrDivide(fixed, l, r, true, true);
        } else if (isValueRecord(r)) {
            multiplyOrDivide(fixed, l, r, false, true);
        } else {
            // Unreachable: the dispatch checked the operands' types (generators.h).
            reportInternalError(19283);
        }
    } else if (isNumberRecord(l) && rightNumber) {
        makeNumber(l, foldQuotient(rec(l).value, rec(r).value));
    } else if (isNumberRecord(l) && isValueRecord(r)) {
        multiplyOrDivide(fixed, l, r, false, true);
    } else {
        // Unreachable: the dispatch checked the operands' types, so each is a
        // number, a value in memory or a register (generators.h).
        reportInternalError(19283);
    }
    finishBinaryOperation(op, l, r);
}

void generateRemainder(RecordIndex op) {
    const RecordIndex l = rec(op).prev;
    const RecordIndex r = rec(op).next;
    if (isNumberRecord(r) && rec(r).value == 0) reportError("Division through 0");
    const FixedRegisters fixed = fixedRegisters(rec(l).typeId);
    auto divideAndTakeRemainder = [&](bool loadRight) {
        multiplyOrDivide(fixed, l, r, loadRight, true);
        releaseRegister(fixed.accumulator);
        bindRegister(fixed.high, l);
    };
    if (isNumberRecord(l) && isNumberRecord(r)) {
        makeNumber(l, foldRemainder(rec(l).value, rec(r).value));
    } else if (isValueRecord(l) && isNumberRecord(r) && powerOfTwoExponent(rec(r).value) >= operandBits(l)) {
        // The divisor 2^e lies beyond every value of the operand's type:
        // the remainder is the operand itself.
    } else if (isValueRecord(l) && isNumberRecord(r)) {
        divideAndTakeRemainder(true);
    } else if ((isValueRecord(l) || isNumberRecord(l)) && isValueRecord(r)) {
        divideAndTakeRemainder(false);
    } else {
        // Unreachable: the dispatch checked the operands' types, so each is a
        // number, a value in memory or a register (generators.h).
        reportInternalError(19283);
    }
    finishBinaryOperation(op, l, r);
}

void generateNegation(RecordIndex op) {
    const RecordIndex x = rec(op).next;
    const Register request = sizeRequest(rec(x).typeId);
    if (isMemoryRecord(x)) {
        load(request, x);
        emitInstruction("neg ", x);
    } else if (isNumberRecord(x)) {
        makeNumber(x, wrap(-int64_t{rec(x).value}));
    } else if (isRegisterRecord(x)) {
        emitInstruction("neg ", x);
    } else {
        // Unreachable: the dispatch checked the operands' types, so each is a
        // number, a value in memory or a register (generators.h).
        reportInternalError(32211);
    }
    finishUnaryOperation(op, x);
}

}  // namespace sbc
