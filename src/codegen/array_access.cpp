// Array element access. An element arr(i, j) arrives as the array record,
// the operator "@array" and a subscript list [arysub, i, arysub, j]. The
// subscripts are checked against the declaration and turned into the
// element's byte offset, the sum of (subscript - lower bound) * stride: the
// lower bound and the stride are applied with the ordinary "-" and "*", so a
// number subscript folds into the displacement and costs no instruction,
// while the run-time offsets are added up in di. The finished element is a
// memory operand (see writeElementOperandText).
#include "codegen/array_access.h"

#include "codegen/dispatch.h"
#include "codegen/generator_steps.h"
#include "codegen/generators.h"
#include "codegen/typed_numbers.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/equation_compiler.h"
#include "expressions/operands.h"
#include "output/output.h"
#include "support/enums.h"
#include "support/text.h"
#include "symbols/vocabulary.h"
#include "symbols/entities.h"
#include "symtest/symbol_table.h"

namespace sbc {


namespace {

// The separators of a subscript list, from entry 1 on. The entry after the
// last one a list may fill takes each record of the list in turn before it
// is known whether the record is a separator (generateArrayAccess).
using SubscriptList = std::array<RecordIndex, MAX_ARRAY_SUBSCRIPTS + 2>;

// Makes di free for a new run-time offset. The element whose offset di
// holds moves to si when si is free ("mov si,di"); otherwise the offset
// waits in a general register, and comes back to an index register when
// the element is used or, for an access still being compiled, when the
// access ends. The element's value is not read here: a variable is read
// when its operator is compiled, and so is an element.
void freeDi() {
    const RecordIndex holder = valueHolder(REG_DI);
    if (holder < ROOT_RECORD) return;
    if (registerIsFree(REG_SI)) {
        emitCodeLine("mov si,di");
        bindRegister(REG_SI, holder);
        releaseRegister(REG_DI);
        return;
    }
    Register request = ANY_WORD_REGISTER;
    loadIntoRegister(request, holder);
}

// Places "operand op number" (or "number op operand") into the list next to
// the operand and returns the operator's record, for its caller to compile.
RecordIndex placeWithNumber(RecordIndex operand, OperatorId id, int32_t number, bool numberFirst) {
    EquationRecord op;
    op.kind = KIND_OPERATOR;
    op.id = raw(id);
    EquationRecord value;
    value.kind = KIND_NUMBER;
    value.typeId = TYPE_INTEGER;
    value.value = number;
    if (numberFirst) {
        const RecordIndex opIndex = placeRecordBefore(op, operand);
        placeRecordBefore(value, opIndex);
        return opIndex;
    }
    const RecordIndex opIndex = placeRecordAfter(op, operand);
    placeRecordAfter(value, opIndex);
    return opIndex;
}

// Adds the run-time offset in record w to the element's index record: the
// first one is loaded into di, each further one is added to it.
void addToIndex(RecordIndex index, RecordIndex w) {
    if (rec(index).kind == KIND_NUMBER) {
        freeDi();
        Register di = REG_DI;
        loadIntoRegister(di, w);
        swapEquationRecords(index, w);
    } else {
        emitInstruction("add ", index, w);
    }
}

int32_t wrappedSum(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

SavedIndexRegisters pushIndexRegisters() {
    SavedIndexRegisters saved;
    for (Register n : {REG_SI, REG_DI}) {
        const RecordIndex holder = valueHolder(n);
        if (holder < ROOT_RECORD) continue;
        emitCode("push ", registerName(n));
        releaseRegister(n);
        saved.holder[static_cast<size_t>(saved.count++)] = holder;
    }
    return saved;
}

void popIndexRegisters(const SavedIndexRegisters& saved) {
    for (int16_t k = saved.count; k-- > 0;) {
        const RecordIndex holder = saved.holder[static_cast<size_t>(k)];
        const Register n = registerOf(holder);
        emitCode("pop ", registerName(n));
        bindRegister(n, holder);
    }
}

void generateArrayAccess(RecordIndex op) {
    const RecordIndex a = rec(op).prev;
    const RecordIndex list = rec(op).next;
    const ArrayRecord& array = arrayRecord(ArrayId{rec(a).id});

    // Left unset: entries 1 to count are written before any is read.
    SubscriptList separators;
    int16_t count = 0;
    if (list != NO_RECORD && rec(list).kind == KIND_SUB_EQUATION) {
        // Every record is written after the separators so far, and counted
        // only when it is one: whether a record is a separator follows the
        // subscripts' lengths, which no jump could guess.
        for (RecordIndex r = rec(list).first; r != NO_RECORD; r = rec(r).next) {
            const EquationRecord& e = rec(r);
            const int16_t isSeparator = static_cast<int16_t>((e.kind == KIND_OPERATOR) & (e.id == raw(OP_ARYSUB)));
            if (count + isSeparator > MAX_ARRAY_SUBSCRIPTS) reportError("Array subscript list too long.");
            separators[static_cast<size_t>(count + 1)] = r;
            count = static_cast<int16_t>(count + isSeparator);
        }
    }
    if (count != array.dimensionCountOfArray) {
        reportError(concat("Wrong number of subscripts to access array ", symbolName(array.symbolSlot),
                           ". There should be", decimalText(array.dimensionCountOfArray), " subscript(s), instead of",
                           decimalText(count)));
    }
    for (int16_t k = 1; k <= count; ++k) {
        const RecordIndex end = k < count ? separators[static_cast<size_t>(k + 1)] : NO_RECORD;
        groupAfterSeparator(separators[static_cast<size_t>(k)], end);
    }

    // The address: no run-time offset yet, and the displacement of the
    // array's first byte (below bp for a local array).
    // Written field by field into its record: a record assembled aside and
    // copied whole would be read back in wide pieces right after its
    // narrow fields were stored.
    const RecordIndex index = allocateEquationRecord();
    EquationRecord& none = rec(index);
    none.kind = KIND_NUMBER;
    none.id = 0;
    none.typeId = TYPE_INTEGER;
    none.next = NO_RECORD;
    none.prev = NO_RECORD;
    none.first = RecordIndex{};
    none.parent = a;
    none.value = 0;
    none.symbolSlot = SymbolSlot{};
    rec(a).first = index;
    rec(a).value = array.storage == STORAGE_LOCAL ? -array.frameOffset : 0;
    rec(a).typeId = array.elementType;
    traceFormula(ROOT_RECORD);

    for (int16_t k = 1; k <= count; ++k) {
        const DimensionRecord& dimension = dimensionRecord(static_cast<int16_t>(array.firstDimension + k - 1));
        const RecordIndex separator = separators[static_cast<size_t>(k)];
        solveSubEquation(ROOT_RECORD, rec(separator).next);
        const RecordIndex subscript = equationCompiler.result;
        // A subscript is an INTEGER: in the extended dialect a BYTE one is
        // widened, and a LONG one stays a mismatch.
        if (vocabulary.extended) {
            adaptToType(subscript, TYPE_INTEGER);
            if (rec(subscript).typeId != TYPE_INTEGER && !isNumberRecord(subscript)) reportError("Type mismatch.");
        }
        if (isNumberRecord(subscript)) {
            if (rec(subscript).value < dimension.lowerBound) reportError("Subscript out of range: beneath lower bound");
            if (rec(subscript).value > dimension.upperBound) reportError("Subscript out of range: above upper bound");
        }
        RecordIndex w = compileSubtraction(placeWithNumber(subscript, OP_SUBTRACT, dimension.lowerBound, false));
        if (!isNumberRecord(w) || rec(w).value != 0) {
            w = compileMultiplication(placeWithNumber(w, OP_MULTIPLY, dimension.stride, true));
        }
        if (isNumberRecord(w)) {
            rec(a).value = wrappedSum(rec(a).value, rec(w).value);
        } else {
            addToIndex(index, w);
        }
        removeEquationRecord(separator);
        removeEquationRecord(w);
    }
    // An offset that had to leave di while a subscript was compiled comes
    // back to it: the element's address needs an index register.
    const bool inIndexRegister =
        rec(index).kind == KIND_REGISTER && (registerOf(index) == REG_DI || registerOf(index) == REG_SI);
    if (rec(index).kind != KIND_NUMBER && !inIndexRegister) {
        freeDi();
        Register di = REG_DI;
        loadIntoRegister(di, index);
    }
    traceFormula(ROOT_RECORD);

    finishWithLeftOperand(op, a);
}

}  // namespace sbc
