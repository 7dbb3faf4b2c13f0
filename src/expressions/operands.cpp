#include "expressions/operands.h"

#include <ostream>

#include "codegen/output.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "lexer/tokenizer.h"
#include "symbols/entities.h"
#include "symtest/symbol_table.h"

namespace sbc {

std::array<RegisterState, REGISTER_COUNT + 1> registerStates{};
int32_t tempNext = 0;
int32_t tempHighWater = 0;

namespace {

RegisterState& state(int16_t n) { return registerStates[static_cast<size_t>(n)]; }

bool isWord(int16_t n) { return n >= 1 && n <= 4; }
bool isLowByte(int16_t n) { return n >= 5 && n <= 8; }
bool isHighByte(int16_t n) { return n >= 9 && n <= 12; }
bool isDoubleWord(int16_t n) { return n >= 13 && n <= 16; }

void mark(int16_t n, int16_t owner) {
    state(n).inUse = -1;
    state(n).owner = owner;
}

// The first free register of the family of four that `n` belongs to, or 0.
int16_t freeRegisterOfFamily(int16_t n) {
    if (n < 1 || n > 16) return 0;
    const auto first = static_cast<int16_t>((n - 1) / 4 * 4 + 1);
    for (int16_t r = first; r < first + 4; ++r) {
        if (state(r).inUse == 0) return r;
    }
    return 0;
}

// The registers that share bits with `n`.
std::array<int16_t, 3> overlapsOf(int16_t n) {
    if (isWord(n)) return {static_cast<int16_t>(n + 4), static_cast<int16_t>(n + 8), static_cast<int16_t>(n + 12)};
    if (isLowByte(n)) return {static_cast<int16_t>(n - 4), static_cast<int16_t>(n + 8), 0};
    if (isHighByte(n)) return {static_cast<int16_t>(n - 8), static_cast<int16_t>(n + 4), 0};
    if (isDoubleWord(n)) return {static_cast<int16_t>(n - 12), static_cast<int16_t>(n - 8), static_cast<int16_t>(n - 4)};
    return {0, 0, 0};
}

// Moves the value held in register n away: into a free register of its own
// family, else into the temporary area. A register whose owner no longer
// names it holds a stale copy (its owner lives in memory now) and is simply
// given up.
void moveValueAway(int16_t n) {
    const int16_t owner = state(n).owner;
    const EquationRecord& o = rec(owner);
    if (o.kind != KIND_REGISTER || o.id != n) {
        releaseRegister(n);
        return;
    }
    const int16_t r2 = freeRegisterOfFamily(n);
    if (r2 != 0) {
        emitCodeLine("mov " + registerName[static_cast<size_t>(r2)] + "," + registerName[static_cast<size_t>(n)]);
        bindRegister(r2, owner);
        releaseRegister(n);
    } else {
        spillToTemporary(owner);
    }
}

}  // namespace

void clearRegisterStates() { registerStates.fill(RegisterState{}); }

void setRegisterOwner(int16_t n, int16_t r) {
    if (n >= 1 && n <= REGISTER_COUNT) state(n).owner = r;
}

int16_t sizeRequestForSize(int32_t sizeInBytes) {
    switch (sizeInBytes) {
        case 1: return ANY_BYTE_REGISTER;
        case 2: return ANY_WORD_REGISTER;
        case 4: return ANY_DWORD_REGISTER;
        default: reportError("An operation on these different types is not allowed.");
    }
}

int16_t sizeRequest(int16_t typeId) {
    switch (typeId) {
        case TYPE_BYTE: return ANY_BYTE_REGISTER;
        case TYPE_INTEGER: return ANY_WORD_REGISTER;
        case TYPE_LONG: return ANY_DWORD_REGISTER;
        default: reportError("An operation on these different types is not allowed.");
    }
}

std::string temporaryOperandText(int32_t offset, int32_t size) {
    std::string text = pointerSizeText(size);
    if (offset == 0) return text + "[$_temp_data]";
    return text + "[$_temp_data+" + decimalText(offset) + "]";
}

std::string operandText(int16_t r) { return entityOperandText(true, r, rec(r).kind, rec(r).id); }

std::string entityOperandText(bool fromEquation, int32_t index, int16_t kind, int16_t id) {
    const auto entity = static_cast<size_t>(id < 0 ? 0 : id);
    switch (kind) {
        case KIND_FUNCTION:
            if (entity > MAX_FUNCTIONS) reportInternalError(4321);
            return "_" + symbolName(functionTable[entity].symbolSlot);
        case KIND_VARIABLE: {
            if (entity > MAX_VARIABLES) reportInternalError(4321);
            const int16_t typeId = fromEquation ? rec(index).typeId : tokenAt(index).typeId;
            const std::string prefix = pointerSizeText(typeSize(typeId));
            const VariableRecord& v = variableTable[entity];
            switch (v.storage) {
                case STORAGE_PARAMETER: return prefix + "[bp+" + decimalText(v.frameOffset) + "]";
                case STORAGE_LOCAL: return prefix + "[bp-" + decimalText(v.frameOffset) + "]";
                case STORAGE_STATIC: return "_" + symbolName(v.symbolSlot);
                case 2: reportInternalError(23494);
                case 3: reportInternalError(23497);
                case 5: reportInternalError(23496);
                default: reportInternalError(9375);
            }
        }
        case KIND_ARRAY: {
            if (!fromEquation) reportInternalError(2371);
            if (entity > MAX_ARRAYS) reportInternalError(4321);
            const ArrayRecord& a = arrayTable[entity];
            std::string text = a.storage == STORAGE_STATIC_ARRAY ? "[_" + symbolName(a.symbolSlot) : "[";
            // The address part: a base register and an index register, each
            // named when its record is in use.
            auto addRegister = [&](int16_t part) {
                if (part <= 0 || rec(part).kind == KIND_FREE) return;
                if (rec(part).kind != KIND_REGISTER || rec(part).id < 1 || rec(part).id > REGISTER_COUNT) {
                    reportInternalError(4321);
                }
                text += "+" + registerName[static_cast<size_t>(rec(part).id)];
            };
            const int16_t base = rec(index).first;
            addRegister(base);
            if (base > 0) addRegister(rec(base).next);
            if (rec(index).value != 0) text += "+" + decimalText(rec(index).value);
            return text + "]";
        }
        case KIND_NUMBER: return decimalText(fromEquation ? rec(index).value : tokenAt(index).value);
        case KIND_REGISTER:
            if (id < 1 || id > REGISTER_COUNT) reportInternalError(4321);
            return registerName[entity];
        case KIND_TEMPORARY: return temporaryOperandText(id, typeSize(rec(index).typeId));
        default: reportInternalError(4321);
    }
}

RegisterRange requestRange(int16_t request) {
    switch (request) {
        case ANY_BYTE_REGISTER: return {5, 12};
        case ANY_WORD_REGISTER: return {1, 4};
        case ANY_DWORD_REGISTER: return {13, 16};
        default:
            if (request >= 1 && request <= REGISTER_COUNT) return {request, request};
            return {1, 0};
    }
}

int16_t findFreeRegister(int16_t request) {
    const RegisterRange range = requestRange(request);
    for (int16_t r = range.first; r <= range.last; ++r) {
        if (state(r).inUse == 0) return r;
    }
    return 0;
}

void bindRegister(int16_t n, int16_t r) {
    if (n < 1 || n > REGISTER_COUNT) reportInternalError(3851);
    EquationRecord& e = rec(r);
    e.kind = KIND_REGISTER;
    e.id = n;
    mark(n, r);
    state(n).holdsValue = true;
    for (int16_t m : overlapsOf(n)) {
        if (m != 0) mark(m, 0);
    }
}

void releaseRegister(int16_t n) {
    if (n < 1 || n > REGISTER_COUNT) reportInternalError(1902);
    if (!state(n).holdsValue) {
        *console << "RegNum=" << decimalText(n) << " \n"
                 << "InUse=" << decimalText(state(n).inUse) << " \n";
        reportInternalError(10335);
    }
    state(n).holdsValue = false;
    state(n).inUse = 0;
    if (isWord(n) || isDoubleWord(n)) {
        for (int16_t m : overlapsOf(n)) state(m).inUse = 0;
    } else if (isLowByte(n) || isHighByte(n)) {
        const int16_t otherHalf = isLowByte(n) ? static_cast<int16_t>(n + 4) : static_cast<int16_t>(n - 4);
        if (state(otherHalf).inUse == 0) {
            for (int16_t m : overlapsOf(n)) {
                if (m != 0) state(m).inUse = 0;
            }
        }
    }
}

int16_t claimRegister(int16_t request) {
    const int16_t r = findFreeRegister(request);
    if (r != 0) return r;
    int16_t n = request;
    if (request == ANY_WORD_REGISTER) n = REG_AX;
    if (request == ANY_BYTE_REGISTER) n = REG_AL;
    if (request == ANY_DWORD_REGISTER) n = REG_EAX;
    if (n < 1 || n > REGISTER_COUNT) reportInternalError(3851);
    if (state(n).holdsValue) {
        moveValueAway(n);
    } else {
        // Blocked by an overlapping register that holds a value: move that
        // value (or both halves) away.
        for (int16_t m : overlapsOf(n)) {
            if (m != 0 && state(m).holdsValue) moveValueAway(m);
        }
    }
    return n;
}

int16_t loadIntoRegister(int16_t& request, int16_t r) {
    EquationRecord& e = rec(r);
    if (e.kind == KIND_REGISTER && e.id == request) return request;
    int16_t n = findFreeRegister(request);
    if (n == 0) n = claimRegister(request);
    request = n;
    if (registerSize[static_cast<size_t>(n)] != typeSize(rec(r).typeId)) reportInternalError(23587);
    const std::string& name = registerName[static_cast<size_t>(n)];
    if (isNumberRecord(r) && rec(r).value == 0) {
        emitCodeLine("xor " + name + "," + name);
    } else {
        if (rec(r).kind == KIND_REGISTER) releaseRegister(rec(r).id);
        if (rec(r).kind != KIND_OPERATOR) emitCodeLine("mov " + name + "," + operandText(r));
    }
    bindRegister(n, r);
    return n;
}

void spillToTemporary(int16_t r) {
    const int32_t size = typeSize(rec(r).typeId);
    if (isMemoryRecord(r)) {
        // Memory cannot be moved to memory: go through a register of the
        // value's own size, which stays bound to the record.
        int16_t request = sizeRequestForSize(size);
        loadIntoRegister(request, r);
        const int32_t offset = tempNext;
        if (offset + size > tempHighWater) tempHighWater = offset + size;
        emitCodeLine("mov " + temporaryOperandText(offset, size) + "," + operandText(r));
    } else if (isNumberRecord(r) || rec(r).kind == KIND_REGISTER) {
        const int32_t offset = tempNext;
        if (offset + size > tempHighWater) tempHighWater = offset + size;
        emitCodeLine("mov " + temporaryOperandText(offset, size) + "," + operandText(r));
        if (rec(r).kind == KIND_REGISTER) releaseRegister(rec(r).id);
    } else {
        reportInternalError(2368);
    }
    rec(r).kind = KIND_TEMPORARY;
    rec(r).id = static_cast<int16_t>(tempNext);
    tempNext += size;
}

void resetOperands() {
    clearRegisterStates();
    tempNext = 0;
    tempHighWater = 0;
}

}  // namespace sbc
