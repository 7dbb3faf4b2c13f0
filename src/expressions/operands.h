// Operand texts, the register allocator over the sixteen general registers
// (which knows that ax, al, ah and eax overlap), and the temporary data area.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "expressions/equation.h"
#include "expressions/registers.h"
#include "support/indices.h"
#include "support/text.h"
#include "symbols/vocabulary_ids.h"

namespace sbc {

// The state of every register, by register number: whether it is in use
// as one bit set, the others one array per field. Each expression starts
// by resetting all of them, and arrays of a few dozen bytes are reset by a
// handful of wide stores, where records of mixed fields take a store or
// two each.
struct RegisterStates {
    // Bit n set while register n holds a value or is blocked by an
    // overlapping one (bit 0, REG_NONE's, is never set). One word: a
    // binding or a release sets or clears the bits of a register and its
    // overlaps at once, and the scan for a free register reads all of them.
    uint32_t inUse = 0;
    std::array<RecordIndex, REGISTER_COUNT + 1> owner{};   // record whose value the register holds; read only while holdsValue
    std::array<bool, REGISTER_COUNT + 1> holdsValue{};     // bound to a record (not only blocked)
};

// The temporary data area: slots are taken one after another from its next
// free byte and given back together by returning to a mark; its size is the
// highest byte any slot has reached. While a runnable program's procedure is
// compiled, the slots lie in the procedure's own frame, counted from 0, and
// the global area's counts wait until the frame is left.
struct TemporaryArea {
    int32_t next = 0;             // offset of the next free byte
    int32_t highWater = 0;        // bytes used so far (the area's size)
    FunctionId frameProcedure = MAIN_PROGRAM;  // the procedure whose frame holds the slots; MAIN_PROGRAM: the global area
    int32_t globalNext = 0;       // the global area's `next`, kept while a frame is entered
    int32_t globalHighWater = 0;  // the global area's `highWater`, kept while a frame is entered
};

// The registers and the temporary data area of the expression being compiled.
struct OperandState {
    // By register number. Entry 0, the state of REG_NONE, is never read: it
    // takes the stores made for no register (followValue's owner), so that
    // those need no test.
    RegisterStates registers;
    TemporaryArea temporaries;                                  // written only through the functions below
};
// Part of the compilation state (driver/compilation.h).
extern OperandState& operands;

// A point of the temporary area to come back to.
struct TemporaryMark {
    int32_t next = 0;  // the area's next free byte when the mark was made
};
TemporaryMark markTemporaries();
// Gives back together every slot taken since `mark` was made.
void releaseTemporaries(TemporaryMark mark);
// Takes the next slot of `size` bytes and returns its offset; the area's
// size grows to hold it.
int32_t takeTemporarySlot(int32_t size);
// The bytes of the temporary area used so far: of the global area, or of the
// frame entered.
int32_t temporaryAreaSize();
// From here on the slots go into the frame of procedure `procedure`,
// counted from 0.
void enterProcedureFrame(FunctionId procedure);
// The slots are back in the global area, as it was when the frame was
// entered.
void leaveProcedureFrame();
// The procedure whose frame holds the slots, MAIN_PROGRAM for the global area.
FunctionId temporaryFrameProcedure();

void clearRegisterStates();
void setRegisterOwner(Register n, RecordIndex r);
// The value of record `holder` moves to record r: when it is in a
// register, r becomes the register's owner. Without a jump on the kind:
// a record that holds no register names the state of "no register"
// (registers[0], which nothing reads), so the store is always made.
inline void followValue(const EquationRecord& holder, RecordIndex r) {
    // The register number of a register record, else 0, picked by a mask
    // of all ones or all zeros: whether a record holds a register follows
    // no pattern, and the compiler makes a jump of every plainer choice.
    const auto mask = static_cast<int16_t>(-static_cast<int16_t>(holder.kind == KIND_REGISTER));
    const auto held = static_cast<int16_t>(holder.id & mask);
    const bool isRegister = static_cast<uint16_t>(held) <= static_cast<uint16_t>(REGISTER_COUNT);
    operands.registers.owner[isRegister ? static_cast<size_t>(held) : 0] = r;
}
// Whether register n is free (neither holding a value nor blocked).
bool registerIsFree(Register n);
// -1 while register n (a register number) holds a value or is blocked by
// an overlapping one, else 0.
int16_t inUseState(Register n);

// The operand text of record r: a memory reference with its size prefix, a
// register's name, a number, or a procedure's label.
OperandText operandText(RecordIndex r);
// The label of SUB or FUNCTION `procedure`: "_" and its name.
OperandText procedureLabel(FunctionId procedure);
// The same texts appended to `out`, for a line composed in place.
void writeOperandText(TextWriter& out, RecordIndex r);
void writeProcedureLabel(TextWriter& out, FunctionId procedure);
void writeTemporaryOperandText(TextWriter& out, int32_t offset, int32_t size);
// The memory reference of array element r, with its size prefix.
void writeElementOperandText(TextWriter& out, RecordIndex r);
// Brings the run-time offset of array element r back into an index
// register (di, else si) when it had to wait in a general register or in
// the temporary area, so that the element can be used as an operand. The
// offset of element `keep` (NO_RECORD: none), the other operand, stays where it is.
void addressElement(RecordIndex r, RecordIndex keep);
// Gives up the address of array element r, once its value has been taken
// or the record is removed: its index register (while it still holds the
// element's offset) and its index record.
void releaseElementIndex(RecordIndex r);

// Whether a number fits an instruction operand of `sizeInBytes` bytes: a
// byte takes -128 to 255 and a word -32768 to 65535 (the assembler reads the
// values above the signed range as their bit pattern, 65535 as the word -1);
// a double word takes every 32-bit value.
bool numberFitsSize(int32_t value, int32_t sizeInBytes);
// Refuses a number that does not fit an operand of type `typeId`:
// "Number too large for INTEGER: 100000." and the like.
void checkNumberFits(int32_t value, TypeId typeId);
// Reports that message for `value` and `typeId`.
[[noreturn]] void reportNumberTooLarge(int32_t value, TypeId typeId);

// The registers a request may take, scanned in this order.
struct RegisterRange {
    Register first;  // after `last` for a request that names no register
    Register last;
};
constexpr RegisterRange requestRange(Register request) {
    switch (request) {
        case ANY_BYTE_REGISTER:
            // The low halves first, then the high halves.
            return {firstOfFamily(RegisterFamily::LOW_BYTE), lastOfFamily(RegisterFamily::HIGH_BYTE)};
        case ANY_WORD_REGISTER: return {firstOfFamily(RegisterFamily::WORD), lastOfFamily(RegisterFamily::WORD)};
        case ANY_DWORD_REGISTER: return {firstOfFamily(RegisterFamily::DWORD), lastOfFamily(RegisterFamily::DWORD)};
        default:
            if (isRegisterNumber(request)) return {request, request};
            return {REG_AX, REG_NONE};  // empty
    }
}

// The register calls. A request is a register, or "any register" of a size
// (ANY_BYTE_REGISTER and the like); the word, its halves and its double
// word overlap, so holding one blocks the others.
//
// The first free register of the request, scanned in order; REG_NONE when
// every one is taken.
Register findFreeRegister(Register request);
// A register of the request made free: a free one if there is one, else the
// first of the request (ax, al, eax for "any"), whose value, or the values
// of the registers that block it, move to a free register of the family or
// to the temporary area. The register is not bound: the caller binds it.
Register claimRegister(Register request);
// Register n now holds record r's value: r becomes a register record, n is
// in use with r as its owner, and its overlapping registers are blocked.
void bindRegister(Register n, RecordIndex r);
// Register n no longer holds a value; its overlapping registers are free
// again unless the other byte half still holds one. Releasing a register
// that holds nothing is internal error 10335.
void releaseRegister(Register n);
// Record r's value into a register of the request (a free one, else a
// claimed one): "mov" from memory, "xor" for the number 0, nothing when it
// is there already. `request` becomes the register taken, and r is bound
// to it.
Register loadIntoRegister(Register& request, RecordIndex r);
// Record r's value into a slot of the temporary area ("mov" from its
// register, through a register when it is in memory); r becomes a
// temporary record, and the register is given up.
void spillToTemporary(RecordIndex r);
// The record whose value register `n` holds, or -1 when it holds none (it is
// free, or only blocked by an overlapping register).
RecordIndex valueHolder(Register n);

// The request for any free register of a value of `typeId` (BYTE, INTEGER
// or LONG); any other type is refused.
Register sizeRequest(TypeId typeId);
// The same by the size in bytes of the value.
Register sizeRequestForSize(int32_t sizeInBytes);

}  // namespace sbc
