#include "expressions/operands.h"

#include <bit>

#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "output/runnable.h"
#include "support/stage_times.h"
#include "support/text.h"
#include "symbols/entities.h"

namespace sbc {


namespace {

// The fields of register n's state; its bit in the set of registers in use.
uint32_t bitOf(Register n) { return uint32_t{1} << (static_cast<uint32_t>(registerNumber(n)) & 31u); }
bool isInUse(Register n) { return (operands.registers.inUse & bitOf(n)) != 0; }
RecordIndex& ownerOf(Register n) { return operands.registers.owner[static_cast<size_t>(registerNumber(n))]; }
bool& holdsValueOf(Register n) { return operands.registers.holdsValue[static_cast<size_t>(registerNumber(n))]; }

std::string_view nameOf(Register n) { return registerName(n); }

// The first free register of the family of four that `n` belongs to, or
// REG_NONE.
Register freeRegisterOfFamily(Register n) {
    const RegisterFamily family = registerFamily(n);
    if (family == RegisterFamily::NOT_GENERAL) return REG_NONE;
    for (int16_t k = 0; k < FAMILY_SIZE; ++k) {
        const Register r = familyMember(family, k);
        if (!isInUse(r)) return r;
    }
    return REG_NONE;
}

// The registers that share bits with `n`: the members at the same position
// of the other families (a byte half shares none with the other half).
constexpr std::array<Register, 3> computeOverlaps(Register n) {
    const int16_t k = familyPosition(n);
    auto member = [k](RegisterFamily family) { return familyMember(family, k); };
    switch (registerFamily(n)) {
        case RegisterFamily::WORD:
            return {member(RegisterFamily::LOW_BYTE), member(RegisterFamily::HIGH_BYTE), member(RegisterFamily::DWORD)};
        case RegisterFamily::LOW_BYTE:
        case RegisterFamily::HIGH_BYTE: return {member(RegisterFamily::WORD), member(RegisterFamily::DWORD), REG_NONE};
        case RegisterFamily::DWORD:
            return {member(RegisterFamily::WORD), member(RegisterFamily::LOW_BYTE), member(RegisterFamily::HIGH_BYTE)};
        case RegisterFamily::NOT_GENERAL: break;
    }
    return {REG_NONE, REG_NONE, REG_NONE};
}

// The same for every register number, worked out once: the allocator asks
// for them on every binding and release.
constexpr auto OVERLAPS = [] {
    std::array<std::array<Register, 3>, REGISTER_COUNT + 1> table{};
    for (int16_t n = 1; n <= REGISTER_COUNT; ++n) table[static_cast<size_t>(n)] = computeOverlaps(registerFromNumber(n));
    return table;
}();

const std::array<Register, 3>& overlapsOf(Register n) {
    return OVERLAPS[static_cast<size_t>(isRegisterNumber(n) ? registerNumber(n) : 0)];
}

// The other byte half of the same word: ah for al, al for ah.
constexpr Register otherHalfOf(Register n) {
    return familyMember(isLowByteRegister(n) ? RegisterFamily::HIGH_BYTE : RegisterFamily::LOW_BYTE, familyPosition(n));
}

// Moves the value held in register n away: into a free register of its own
// family, else into the temporary area.
void moveValueAway(Register n) {
    const RecordIndex owner = ownerOf(n);
    const Register r2 = freeRegisterOfFamily(n);
    if (r2 != REG_NONE) {
        emitCode("mov ", nameOf(r2), ",", nameOf(n));
        bindRegister(r2, owner);
        releaseRegister(n);
    } else {
        spillToTemporary(owner);
    }
}

// "mov" of record r's value into the temporary slot at `offset`.
void emitMoveToTemporary(int32_t offset, int32_t size, RecordIndex r) {
    TextWriter line = beginCodeLine();
    line.append("mov ");
    writeTemporaryOperandText(line, offset, size);
    line.append(',');
    writeOperandText(line, r);
    endCodeLine(line);
}

}  // namespace

RecordIndex valueHolder(Register n) {
    // A register that holds a value is always named by its owner: every
    // record that leaves a register (a spill, a removal, a fold) releases
    // it, a swap takes the owner along, and each expression starts with
    // every register free.
    if (!isRegisterNumber(n) || !holdsValueOf(n)) return NO_RECORD;
    return ownerOf(n);
}

void clearRegisterStates() {
    // Array by array: each is small enough to be filled by a few wide
    // stores, where the whole state would become a block fill.
    RegisterStates& states = operands.registers;
    states.inUse = 0;
    states.owner.fill(ROOT_RECORD);
    states.holdsValue.fill(false);
}

void setRegisterOwner(Register n, RecordIndex r) {
    if (isRegisterNumber(n)) ownerOf(n) = r;
}

bool registerIsFree(Register n) { return isRegisterNumber(n) && !isInUse(n); }

int16_t inUseState(Register n) { return isInUse(n) ? int16_t{-1} : int16_t{0}; }

Register sizeRequestForSize(int32_t sizeInBytes) {
    switch (sizeInBytes) {
        case 1: return ANY_BYTE_REGISTER;
        case 2: return ANY_WORD_REGISTER;
        case 4: return ANY_DWORD_REGISTER;
        default: reportError("An operation on these different types is not allowed.");
    }
}

Register sizeRequest(TypeId typeId) {
    switch (typeId) {
        case TYPE_BYTE: return ANY_BYTE_REGISTER;
        case TYPE_INTEGER: return ANY_WORD_REGISTER;
        case TYPE_LONG: return ANY_DWORD_REGISTER;
        default: reportError("An operation on these different types is not allowed.");
    }
}

void writeTemporaryOperandText(TextWriter& out, int32_t offset, int32_t size) {
    const std::string_view prefix = pointerSizeText(size);
    if (temporaryFrameProcedure() != MAIN_PROGRAM) {
        out.append(frameTemporaryText(temporaryFrameProcedure(), offset, prefix));
    } else if (offset == 0) {
        out.append(prefix).append("[$_temp_data]");
    } else {
        out.append(prefix).append("[$_temp_data+").appendDecimal(offset).append(']');
    }
}

bool numberFitsSize(int32_t value, int32_t sizeInBytes) {
    switch (sizeInBytes) {
        case 1: return value >= -128 && value <= 255;
        case 2: return value >= -32768 && value <= 65535;
        default: return true;
    }
}

void checkNumberFits(int32_t value, TypeId typeId) {
    if (!numberFitsSize(value, typeSize(typeId))) reportNumberTooLarge(value, typeId);
}

void reportNumberTooLarge(int32_t value, TypeId typeId) {
    reportError(concat("Number too large for ", typeName(typeId), ": ", std::to_string(value), "."));
}

OperandText operandText(RecordIndex r) {
    return OperandText().write([r](TextWriter& out) { writeOperandText(out, r); });
}

OperandText procedureLabel(FunctionId procedure) {
    return OperandText().write([=](TextWriter& out) { writeProcedureLabel(out, procedure); });
}

void writeProcedureLabel(TextWriter& out, FunctionId procedure) {
    const int16_t entity = raw(procedure) < 0 ? int16_t{0} : raw(procedure);
    // Unreachable (as the other index checks here): entity ids come from the
    // declarations, which refuse one beyond the table; a register record only
    // from bindRegister, which checks its number.
    if (entity > MAX_FUNCTIONS) reportInternalError(4321);
    out.appendBlock(functionRecord(FunctionId{entity}).label);
}

namespace {

// The names of the registers by register number, as blocks: a name is
// copied as one piece of four characters.
constexpr auto REGISTER_TEXTS = [] {
    std::array<BlockText<4>, REGISTER_COUNT + 1> texts{};
    for (int16_t n = 1; n <= REGISTER_COUNT; ++n) texts[static_cast<size_t>(n)] = BlockText<4>::of(registerName(registerFromNumber(n)));
    return texts;
}();

// A mnemonic, the name of each register and ",", by register number, as
// blocks: the start of a line whose destination is the register ("mov
// eax," fills the eight characters), copied as one piece. Entry 0, for a
// number that is no register's, has the empty name that registerName
// gives it. The tables are made while the compiler is compiled, where the
// throw of a start too long for its block stops the build.
constexpr std::array<BlockText<8>, REGISTER_COUNT + 1> registerLineStarts(std::string_view mnemonic) {
    std::array<BlockText<8>, REGISTER_COUNT + 1> texts{};
    for (int16_t n = 0; n <= REGISTER_COUNT; ++n) {
        const std::string_view name = registerName(registerFromNumber(n));
        texts[static_cast<size_t>(n)] = BlockText<8>::of(mnemonic, name, ",");
        if (texts[static_cast<size_t>(n)].size != mnemonic.size() + name.size() + 1) throw "the line start does not fit its block";
    }
    return texts;
}
constexpr auto MOVE_INTO_TEXTS = registerLineStarts("mov ");  // a load of the register
constexpr auto CLEAR_TEXTS = registerLineStarts("xor ");      // the register set to 0, before its name once more

// The entry of the register tables above and of REGISTER_TEXTS for
// register n: entry 0 for a number that is no register's. One unsigned
// comparison covers both ends, so that the choice is a value rather than
// a jump.
size_t registerTextIndex(Register n) {
    const auto number = static_cast<uint16_t>(registerNumber(n));
    return number <= static_cast<uint16_t>(REGISTER_COUNT) ? number : 0u;
}

// The name of register record e.
void writeRegisterText(TextWriter& out, const EquationRecord& e) {
    if (!isRegisterNumber(registerFromNumber(e.id))) reportInternalError(4321);
    out.appendBlock(REGISTER_TEXTS[static_cast<size_t>(e.id)]);
}

// A local or a parameter: its place in the frame, after the size prefix.
// This and writeOtherOperandText are kept out of line: the texts of
// registers and global variables, which nearly every operand has, then
// take a short call that saves no registers.
[[gnu::noinline]] void writeFrameVariableText(TextWriter& out, const VariableRecord& v, std::string_view prefix) {
    switch (v.storage) {
        case STORAGE_PARAMETER: out.append(prefix).append("[bp+").appendDecimal(v.frameOffset).append(']'); return;
        case STORAGE_LOCAL: out.append(prefix).append("[bp-").appendDecimal(v.frameOffset).append(']'); return;
        // Unreachable: a variable is given static, local or parameter storage
        // as it is declared, before any expression can name it.
        case STORAGE_STATIC_ARRAY: reportInternalError(23494);
        case STORAGE_UNUSED_3: reportInternalError(23497);
        case STORAGE_UNUSED_5: reportInternalError(23496);
        default: reportInternalError(9375);
    }
}

// Variable record e: a global variable is named by its data label, with no
// size prefix; a local or a parameter by its place in the frame. The size
// is that of the record's type, which in the extended dialect may be wider
// than the variable's own; it is checked for every variable.
void writeVariableText(TextWriter& out, const EquationRecord& e) {
    const int16_t entity = e.id < 0 ? int16_t{0} : e.id;
    if (entity > MAX_VARIABLES) reportInternalError(4321);
    const std::string_view prefix = pointerSizeText(typeSize(e.typeId));
    const VariableRecord& v = variableRecord(VariableId{entity});
    if (v.storage == STORAGE_STATIC) {
        out.appendBlock(v.label);
    } else {
        writeFrameVariableText(out, v, prefix);
    }
}

// Every kind of operand but a register and a variable.
[[gnu::noinline]] void writeOtherOperandText(TextWriter& out, RecordIndex r) {
    const EquationRecord& e = rec(r);
    const int16_t entity = e.id < 0 ? int16_t{0} : e.id;
    switch (e.kind) {
        case KIND_FUNCTION: writeProcedureLabel(out, FunctionId{e.id}); return;
        case KIND_ARRAY:
            if (entity > MAX_ARRAYS) reportInternalError(4321);
            writeElementOperandText(out, r);
            return;
        case KIND_NUMBER:
            checkNumberFits(e.value, e.typeId);
            out.appendDecimal(e.value);
            return;
        case KIND_TEMPORARY: writeTemporaryOperandText(out, e.id, typeSize(e.typeId)); return;
        // Unreachable: constants are numbers once parsed, and an operator or a
        // SUB's call has no type and is refused before its text is asked for.
        default: reportInternalError(4321);
    }
}

}  // namespace

void writeOperandText(TextWriter& out, RecordIndex r) {
    const StageScope stageScope(Stage::TEXT);
    const EquationRecord& e = rec(r);
    // Nearly every operand is a register or a variable: two tests, which
    // the processor predicts far better than a jump through the kinds.
    if (e.kind == KIND_REGISTER) {
        writeRegisterText(out, e);
    } else if (e.kind == KIND_VARIABLE) {
        writeVariableText(out, e);
    } else {
        writeOtherOperandText(out, r);
    }
}

// An element is addressed from the array's data label, or from bp for a
// local array, plus the index register when the element has a run-time
// offset, plus the displacement; a local's displacement is always written
// (it is never 0: the array lies below bp).
void writeElementOperandText(TextWriter& out, RecordIndex r) {
    const EquationRecord& e = rec(r);
    const ArrayRecord& a = arrayRecord(ArrayId{e.id < 0 ? int16_t{0} : e.id});
    const bool local = a.storage == STORAGE_LOCAL;
    out.append(pointerSizeText(typeSize(e.typeId)));
    if (local) {
        out.append("[bp");
    } else {
        out.append('[').appendBlock(a.label);
    }
    const RecordIndex index = e.first;
    // Unreachable: an element's offset is a number or sits in a register, and
    // an open access gets di back when it ends; si and di are saved around calls.
    if (index <= ROOT_RECORD || (rec(index).kind != KIND_NUMBER && rec(index).kind != KIND_REGISTER)) reportInternalError(4321);
    if (rec(index).kind == KIND_REGISTER) {
        const Register n = registerOf(index);
        if (n != REG_DI && n != REG_SI) reportInternalError(4321);
        out.append('+').appendBlock(REGISTER_TEXTS[static_cast<size_t>(registerNumber(n))]);
    }
    if (local || e.value != 0) out.append('+').appendDecimal(e.value);
    out.append(']');
}

void addressElement(RecordIndex r, RecordIndex keep) {
    const RecordIndex index = rec(r).first;
    if (index <= ROOT_RECORD || rec(index).kind == KIND_NUMBER) return;
    if (isRegisterRecord(index) && (registerOf(index) == REG_DI || registerOf(index) == REG_SI)) return;
    Register target = registerIsFree(REG_DI) ? REG_DI : REG_SI;
    if (!registerIsFree(target)) {
        // Both hold offsets: the one that is not the other operand's waits
        // in a general register.
        const RecordIndex keepIndex = keep >= ROOT_RECORD && isElementRecord(keep) ? rec(keep).first : NO_RECORD;
        if (valueHolder(REG_DI) != keepIndex) target = REG_DI;
        Register away = ANY_WORD_REGISTER;
        loadIntoRegister(away, valueHolder(target));
    }
    loadIntoRegister(target, index);
}

void releaseElementIndex(RecordIndex r) {
    const RecordIndex index = rec(r).first;
    if (index <= ROOT_RECORD) return;
    if (rec(index).kind == KIND_REGISTER) {
        const Register n = registerOf(index);
        // Only while the register still holds this element's offset: a
        // statement that compiles a second expression starts that one with
        // every register free.
        if (valueHolder(n) == index) releaseRegister(n);
    }
    freeEquationRecord(index);
    rec(r).first = ROOT_RECORD;
}

namespace {

// The registers of a request as the scan below reads them: its first
// register and how many follow it in order (0 to 8).
struct RequestSpan {
    int8_t first;  // number of the first register of the request (1 for an empty request)
    int8_t count;  // registers in the request
};

// The span of every request, by request number plus 3: the requests for
// any register of a size (-3 to -1), REG_NONE (which names none), and the
// single registers. A number outside them names none either.
constexpr auto REQUEST_SPANS = [] {
    std::array<RequestSpan, REGISTER_COUNT + 4> spans{};
    for (int16_t k = -3; k <= REGISTER_COUNT; ++k) {
        const RegisterRange range = requestRange(registerFromNumber(k));
        const int16_t count = static_cast<int16_t>(registerNumber(range.last) - registerNumber(range.first) + 1);
        spans[static_cast<size_t>(k + 3)] = count > 0 ? RequestSpan{static_cast<int8_t>(registerNumber(range.first)), static_cast<int8_t>(count)}
                                                      : RequestSpan{1, 0};
    }
    return spans;
}();

}  // namespace

Register findFreeRegister(Register request) {
    // The request's registers are read at once from the bits in use: the
    // lowest bit left after inverting them and keeping the request's own
    // is its first free register, found without a jump per register,
    // which follows no pattern.
    const auto k = static_cast<uint16_t>(registerNumber(request) + 3);
    const RequestSpan span = k < REQUEST_SPANS.size() ? REQUEST_SPANS[k] : RequestSpan{1, 0};
    const uint32_t requested = (uint32_t{1} << static_cast<uint32_t>(span.count)) - 1u;
    const uint32_t freeBits = ~operands.registers.inUse >> static_cast<uint32_t>(span.first) & requested;
    if (freeBits == 0) return REG_NONE;
    return registerFromNumber(span.first + std::countr_zero(freeBits));
}

namespace {

// The release of register n, which holds no value: its number and state go
// to the console before internal error 10335. Out of line, so that the
// release itself, which never gets here, keeps no registers for the texts.
[[gnu::noinline]] [[noreturn]] void releaseOfEmptyRegister(Register n) {
    diagnostics.console << "RegNum=" << decimalText(registerNumber(n)) << " \n"
                        << "InUse=" << decimalText(inUseState(n)) << " \n";
    // Unreachable: registers are released only after they were bound, and an
    // element's index only while it still holds the offset.
    reportInternalError(10335);
}

// The bits of the registers that share bits with register n (OVERLAPS),
// and of a byte half's other half (0 for every other register), by
// register number.
constexpr auto OVERLAP_BITS = [] {
    std::array<uint32_t, REGISTER_COUNT + 1> bits{};
    for (size_t n = 1; n < bits.size(); ++n) {
        for (Register m : OVERLAPS[n]) {
            if (m != REG_NONE) bits[n] |= uint32_t{1} << registerNumber(m);
        }
    }
    return bits;
}();
constexpr auto OTHER_HALF_BITS = [] {
    std::array<uint32_t, REGISTER_COUNT + 1> bits{};
    for (int16_t n = 1; n <= REGISTER_COUNT; ++n) {
        const Register r = registerFromNumber(n);
        if (isByteRegister(r)) bits[static_cast<size_t>(n)] = uint32_t{1} << registerNumber(otherHalfOf(r));
    }
    return bits;
}();

}  // namespace

void bindRegister(Register n, RecordIndex r) {
    // Unreachable (as the register checks below): register numbers come from
    // the register search, the fixed registers, or records bindRegister made.
    if (!isRegisterNumber(n)) reportInternalError(3851);
    EquationRecord& e = rec(r);
    e.kind = KIND_REGISTER;
    e.id = registerNumber(n);
    ownerOf(n) = r;
    holdsValueOf(n) = true;
    // The register and the overlapping ones are in use, the latter blocked.
    // Their owners are left as they are: an owner is read only while its
    // register holds a value.
    operands.registers.inUse |= bitOf(n) | OVERLAP_BITS[static_cast<size_t>(registerNumber(n))];
}

void releaseRegister(Register n) {
    if (!isRegisterNumber(n)) reportInternalError(1902);
    if (!holdsValueOf(n)) releaseOfEmptyRegister(n);
    holdsValueOf(n) = false;
    // The overlapping registers are free again, unless n is a byte half
    // whose other half still holds a value: the word and the double word
    // then stay blocked. The choice is a mask of all ones or all zeros,
    // not a jump.
    const auto number = static_cast<size_t>(registerNumber(n));
    const bool otherHalfInUse = (operands.registers.inUse & OTHER_HALF_BITS[number]) != 0;
    const uint32_t freed = OVERLAP_BITS[number] & (static_cast<uint32_t>(otherHalfInUse) - 1u);
    operands.registers.inUse &= ~(bitOf(n) | freed);
}

Register claimRegister(Register request) {
    const Register r = findFreeRegister(request);
    if (r != REG_NONE) return r;
    Register n = request;
    if (request == ANY_WORD_REGISTER) n = REG_AX;
    if (request == ANY_BYTE_REGISTER) n = REG_AL;
    if (request == ANY_DWORD_REGISTER) n = REG_EAX;
    if (!isRegisterNumber(n)) reportInternalError(3851);
    if (holdsValueOf(n)) {
        moveValueAway(n);
    } else {
        // Blocked by an overlapping register that holds a value: move that
        // value (or both halves) away.
        for (Register m : overlapsOf(n)) {
            if (m != REG_NONE && holdsValueOf(m)) moveValueAway(m);
        }
    }
    return n;
}

Register loadIntoRegister(Register& request, RecordIndex r) {
    EquationRecord& e = rec(r);
    if (e.kind == KIND_REGISTER && registerOf(r) == request) return request;
    if (e.kind == KIND_ARRAY) addressElement(r, NO_RECORD);
    Register n = findFreeRegister(request);
    if (n == REG_NONE) n = claimRegister(request);
    request = n;
    // Unreachable: every request is sized from the type of the record it loads.
    if (registerSize(n) != typeSize(rec(r).typeId)) reportInternalError(23587);
    if (isNumberRecord(r) && rec(r).value == 0) {
        TextWriter line = beginCodeLine();
        line.appendBlock(CLEAR_TEXTS[registerTextIndex(n)]).appendBlock(REGISTER_TEXTS[registerTextIndex(n)]);
        endCodeLine(line);
    } else {
        if (rec(r).kind == KIND_REGISTER) releaseRegister(registerOf(r));
        if (rec(r).kind != KIND_OPERATOR) {
            TextWriter line = beginCodeLine();
            line.appendBlock(MOVE_INTO_TEXTS[registerTextIndex(n)]);
            writeOperandText(line, r);
            endCodeLine(line);
        }
        // The value is in the register now: the element's address is spent.
        if (rec(r).kind == KIND_ARRAY) releaseElementIndex(r);
    }
    bindRegister(n, r);
    return n;
}

void spillToTemporary(RecordIndex r) {
    const int32_t size = typeSize(rec(r).typeId);
    int32_t offset = 0;
    if (isMemoryRecord(r)) {
        // Memory cannot be moved to memory: go through a register of the
        // value's own size, given up once the value is in its slot.
        Register request = sizeRequestForSize(size);
        loadIntoRegister(request, r);
        offset = takeTemporarySlot(size);
        emitMoveToTemporary(offset, size, r);
        releaseRegister(request);
    } else if (isNumberRecord(r) || rec(r).kind == KIND_REGISTER) {
        offset = takeTemporarySlot(size);
        emitMoveToTemporary(offset, size, r);
        if (rec(r).kind == KIND_REGISTER) releaseRegister(registerOf(r));
    } else if (rec(r).kind == KIND_FUNCTION) {
        // A SUB's call leaves its record as it was: it has no value to keep
        // (the SELECT selector, a FOR's end or step), the misuse that an
        // operator reports as a type mismatch.
        reportError("Type mismatch.");
    } else {
        // Unreachable: a value that has a type is a number, memory or a register.
        reportInternalError(2368);
    }
    rec(r).kind = KIND_TEMPORARY;
    rec(r).id = static_cast<int16_t>(offset);
}

TemporaryMark markTemporaries() { return {operands.temporaries.next}; }

void releaseTemporaries(TemporaryMark mark) { operands.temporaries.next = mark.next; }

int32_t takeTemporarySlot(int32_t size) {
    TemporaryArea& area = operands.temporaries;
    const int32_t offset = area.next;
    if (offset + size > area.highWater) area.highWater = offset + size;
    area.next += size;
    return offset;
}

int32_t temporaryAreaSize() { return operands.temporaries.highWater; }

void enterProcedureFrame(FunctionId procedure) {
    TemporaryArea& area = operands.temporaries;
    area.frameProcedure = procedure;
    area.globalNext = area.next;
    area.globalHighWater = area.highWater;
    area.next = 0;
    area.highWater = 0;
}

void leaveProcedureFrame() {
    TemporaryArea& area = operands.temporaries;
    area.frameProcedure = MAIN_PROGRAM;
    area.next = area.globalNext;
    area.highWater = area.globalHighWater;
}

FunctionId temporaryFrameProcedure() { return operands.temporaries.frameProcedure; }

}  // namespace sbc
