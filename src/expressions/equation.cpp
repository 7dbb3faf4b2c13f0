// The record store of the equation table: records handed out, placed into
// and taken out of their lists, swapped and cleared. The parser fills the
// table; the expression compiler and the generators rewrite it through
// these functions.
#include "expressions/equation.h"

#include <algorithm>
#include <bit>

#include "error/diagnostics.h"
#include "expressions/operands.h"
#include "support/enums.h"

namespace sbc {


void formulaTooComplex() { reportError("Formula too complex."); }

// Unreachable: record numbers are bounded by the allocation, which reports
// "Formula too complex.", and every link is tested before it is followed.
void recordIndexOutOfRange() { reportInternalError(4321); }

namespace {

// The records are cleared in blocks of this many, a number the compiler
// writes as straight stores, and the table holds whole blocks: the last
// block may reach past the highest record, into records that are empty.
constexpr size_t CLEARING_BLOCK = 6;
static_assert(std::tuple_size_v<decltype(EquationTable::records)> % CLEARING_BLOCK == 0);

// The blocks that every clearing empties, whatever the highest record:
// most expressions stay within them, and the loop over the blocks beyond
// then ends at its first test, where a loop over a varying number of
// blocks would mostly end with a mispredicted jump.
constexpr size_t CLEARED_ALWAYS = 2 * CLEARING_BLOCK;

// The contents of an empty record, copied over the records cleared. A
// constant of its own rather than a temporary: the compiler builds a
// temporary on the stack in pieces and reads it back in wider ones that
// span two of the pieces, which makes each read wait for both stores.
constexpr EquationRecord EMPTY_RECORD{};

// Empties CLEARING_BLOCK records from entry `start` on.
void clearBlock(size_t start) {
    std::fill_n(equation.records.begin() + static_cast<std::ptrdiff_t>(start), CLEARING_BLOCK, EMPTY_RECORD);
}

// Empties records 0 to `highest` (and the records up to CLEARED_ALWAYS,
// which are empty already when they lie past it).
void clearRecordsTo(RecordIndex highest) {
    clearBlock(0);
    clearBlock(CLEARING_BLOCK);
    for (size_t i = CLEARED_ALWAYS; i <= tableIndex(highest); i += CLEARING_BLOCK) clearBlock(i);
    equation.freeCandidates = {~uint64_t{0}, ~uint64_t{0}};
}

// Clears the bit of record `index` (1 to LINK_STAND_IN) among the free
// candidates.
void dropCandidate(int16_t index) {
    const auto bit = static_cast<uint32_t>(index);
    equation.freeCandidates[bit / 64] &= ~(uint64_t{1} << (bit % 64));
}

// The lowest record from `start` (1 to LINK_STAND_IN) on whose bit is set
// among the free candidates: there is one, the stand-in's.
int16_t lowestCandidate(int16_t start) {
    const std::array<uint64_t, 2> from = recordsFrom(start);
    const uint64_t low = equation.freeCandidates[0] & from[0];
    const uint64_t high = equation.freeCandidates[1] & from[1];
    return static_cast<int16_t>(low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(high));
}

}  // namespace

void clearEquationTable() {
    // Only records handed out since the last clearing can have been written.
    clearRecordsTo(equation.highest);
    equation.top = ROOT_RECORD;
    equation.highest = ROOT_RECORD;
    equation.lowestFree = FIRST_RECORD;
    equation.signsToNormalise = false;
}

// Hands out a free record; "Formula too complex." when none is left.
RecordIndex allocateEquationRecord() {
    // The lowest free record from lowestFree on, among the candidates:
    // every free record is one, so those passed over are in use. The
    // stand-in entry after the last record is never given contents (only
    // its links are written), so it is free and ends the search at the
    // latest, and finding it means the table is full. The record handed
    // out is no candidate until it is noted free: a caller that leaves it
    // free notes it. The next search starts at it.
    int16_t i = lowestCandidate(raw(equation.lowestFree));
    while (equation.records[static_cast<size_t>(i)].kind != KIND_FREE) {
        dropCandidate(i);
        i = lowestCandidate(i);
    }
    if (i > raw(LAST_RECORD)) formulaTooComplex();
    dropCandidate(i);
    const RecordIndex found{i};
    equation.highest = std::max(equation.highest, found);
    equation.lowestFree = found;
    return found;
}

// Empties the table for an equation that a statement builds by hand: the
// root's list is record 1 alone.
void resetEquation() {
    // Records past the highest one handed out are still empty.
    clearRecordsTo(equation.highest);
    if (equation.highest < FIRST_RECORD) equation.highest = FIRST_RECORD;
    equation.lowestFree = FIRST_RECORD;
    equation.signsToNormalise = true;
    rec(ROOT_RECORD).first = FIRST_RECORD;
    rec(ROOT_RECORD).prev = NO_RECORD;
    rec(ROOT_RECORD).next = NO_RECORD;
    rec(FIRST_RECORD).prev = NO_RECORD;
    rec(FIRST_RECORD).next = NO_RECORD;
}

EquationRecord makeNumberRecord(TypeId typeId, int32_t value) {
    EquationRecord r;
    r.kind = KIND_NUMBER;
    r.typeId = typeId;
    r.value = value;
    return r;
}

EquationRecord makeOperatorRecord(OperatorId id) {
    EquationRecord r;
    r.kind = KIND_OPERATOR;
    r.id = raw(id);
    return r;
}

namespace {

// Gives up what record x, whose contents are e, holds outside the table:
// its register, or an element's address.
void releaseHeld(RecordIndex x, const EquationRecord& e) {
    if (e.kind == KIND_REGISTER) releaseRegister(registerFromNumber(e.id));
    if (e.kind == KIND_ARRAY) releaseElementIndex(x);
}

// The link that names the record after `before` in the list of `owner`: the
// list's first record when `before` is NO_RECORD, else before's successor.
// Both records are looked up first, so that the choice is one of addresses.
RecordIndex& successorLink(RecordIndex before, RecordIndex owner) {
    EquationRecord& list = rec(owner);
    EquationRecord& predecessor = linkTarget(before);
    return before == NO_RECORD ? list.first : predecessor.next;
}

// Record `index` (its record e) has just been given contents: contents
// that leave it free make it free for the search again.
inline void noteIfFree(const EquationRecord& e, RecordIndex index) {
    if (e.kind == KIND_FREE) noteFreeRecord(index);
}

// A new record with the contents of `content`, not yet in a list.
RecordIndex newRecordWith(const EquationRecord& content) {
    const RecordIndex index = allocateEquationRecord();
    EquationRecord& r = rec(index);
    copyRecordContents(r, content);
    noteIfFree(r, index);
    return index;
}

// Records ra and rb trade their contents; the links (prev, next, parent)
// stay with the places in the lists.
inline void tradeContents(EquationRecord& ra, EquationRecord& rb) {
    EquationRecord saved;
    copyRecordContents(saved, ra);
    copyRecordContents(ra, rb);
    copyRecordContents(rb, saved);
}

// The exchange of swapEquationRecords for operator record op (o its
// record) and an operand x: the operand's register follows its value to
// op, and the operator's contents, which hold no register, go to the
// operand's slot. Op is noted free if the operand was; the operand's slot,
// which leaves the list next, is noted by its removal.
inline void takeOperand(EquationRecord& o, RecordIndex op, EquationRecord& x) {
    followValue(x, op);
    tradeContents(o, x);
    noteIfFree(o, op);
}

// The steps of removeEquationRecord(left) for the left neighbour of
// operator record op (o its record, l the neighbour's) once l holds what
// the operator held, which is nothing outside the table: the list keeps
// op, so it is not left empty, and op follows whatever preceded the
// neighbour.
inline void unlinkLeftNeighbour(EquationRecord& o, RecordIndex op, EquationRecord& l, RecordIndex left) {
    l.kind = KIND_FREE;
    noteFreeRecord(left);
    successorLink(l.prev, l.parent) = op;
    o.prev = l.prev;
}

// removeEquationRecord(left) for the left neighbour of operator record op
// whatever it holds.
inline void removeLeftNeighbour(EquationRecord& o, RecordIndex op, EquationRecord& l, RecordIndex left) {
    releaseHeld(left, l);
    unlinkLeftNeighbour(o, op, l, left);
}

// The same for the right neighbour (r its record): unlinked once it holds
// the operator's contents, removed whatever it holds.
inline void unlinkRightNeighbour(EquationRecord& o, RecordIndex op, EquationRecord& r, RecordIndex right) {
    r.kind = KIND_FREE;
    noteFreeRecord(right);
    o.next = r.next;
    linkTarget(r.next).prev = op;
}
inline void removeRightNeighbour(EquationRecord& o, RecordIndex op, EquationRecord& r, RecordIndex right) {
    releaseHeld(right, r);
    unlinkRightNeighbour(o, op, r, right);
}

}  // namespace

RecordIndex placeRecordBefore(const EquationRecord& content, RecordIndex anchor) {
    EquationRecord& a = rec(anchor);
    const RecordIndex n = newRecordWith(content);
    EquationRecord& r = rec(n);
    successorLink(a.prev, a.parent) = n;
    r.prev = a.prev;
    r.next = anchor;
    r.parent = a.parent;
    a.prev = n;
    return n;
}

RecordIndex placeRecordAfter(const EquationRecord& content, RecordIndex anchor) {
    EquationRecord& a = rec(anchor);
    const RecordIndex n = newRecordWith(content);
    EquationRecord& r = rec(n);
    linkTarget(a.next).prev = n;
    r.next = a.next;
    r.prev = anchor;
    r.parent = a.parent;
    a.next = n;
    return n;
}

RecordIndex placeEquationRecord(const EquationRecord& content, Placement mode, RecordIndex anchor) {
    if (mode == PLACE_BEFORE) return placeRecordBefore(content, anchor);
    if (mode == PLACE_AFTER) return placeRecordAfter(content, anchor);
    EquationRecord& a = rec(anchor);
    const RecordIndex first = a.first;
    copyRecordContents(a, content);
    a.first = first;
    noteIfFree(a, anchor);
    return ROOT_RECORD;
}

// Exchanges the contents of records a and b, which keep their places in
// the lists; a register follows the value it holds.
void swapEquationRecords(RecordIndex a, RecordIndex b) {
    EquationRecord& ra = rec(a);
    EquationRecord& rb = rec(b);
    followValue(ra, b);
    followValue(rb, a);
    tradeContents(ra, rb);
    noteIfFree(ra, a);
    noteIfFree(rb, b);
}

void removeEquationRecord(RecordIndex x) {
    EquationRecord& e = rec(x);
    releaseHeld(x, e);
    e.kind = KIND_FREE;
    noteFreeRecord(x);
    const RecordIndex left = e.prev;
    const RecordIndex right = e.next;
    const RecordIndex owner = e.parent;
    if (left == NO_RECORD && right == NO_RECORD) {
        // The list is empty now: its group goes too (never the root).
        if (x != ROOT_RECORD && owner != x && owner != ROOT_RECORD) removeEquationRecord(owner);
        return;
    }
    // The neighbours are joined: the list's first record, or the left
    // neighbour's successor, is now the right neighbour, whose predecessor
    // (the stand-in's when there is none) is the left one.
    successorLink(left, owner) = right;
    linkTarget(right).prev = left;
}

// The steps of swapEquationRecords(left, op), removeEquationRecord(left)
// and removeEquationRecord(right) in their order, without the tests that
// cannot fail here: neither removal empties the list (op stays in it), the
// links to mend are known, and the operator's contents, which the left slot
// takes, hold no register to follow or to give up. The swap's note of the
// left slot as free is left to its removal (takeOperand): the lowest free
// record is the lowest one noted, in any order.
void collapseBinaryOperation(RecordIndex op) {
    EquationRecord& o = rec(op);
    const RecordIndex left = o.prev;
    const RecordIndex right = o.next;
    EquationRecord& l = rec(left);
    EquationRecord& r = rec(right);
    takeOperand(o, op, l);
    // The left slot, holding the operator now, leaves the list, and then
    // the right operand.
    unlinkLeftNeighbour(o, op, l, left);
    removeRightNeighbour(o, op, r, right);
}

void removeNeighbours(RecordIndex op) {
    EquationRecord& o = rec(op);
    const RecordIndex left = o.prev;
    const RecordIndex right = o.next;
    EquationRecord& l = rec(left);
    EquationRecord& r = rec(right);
    removeLeftNeighbour(o, op, l, left);
    removeRightNeighbour(o, op, r, right);
}

// The steps of swapEquationRecords(left, op) and removeEquationRecord(left).
void collapseLeftOperand(RecordIndex op) {
    EquationRecord& o = rec(op);
    const RecordIndex left = o.prev;
    EquationRecord& l = rec(left);
    takeOperand(o, op, l);
    unlinkLeftNeighbour(o, op, l, left);
}

// The steps of swapEquationRecords(right, op) and removeEquationRecord(right).
void collapseUnaryOperation(RecordIndex op) {
    EquationRecord& o = rec(op);
    const RecordIndex right = o.next;
    EquationRecord& r = rec(right);
    takeOperand(o, op, r);
    unlinkRightNeighbour(o, op, r, right);
}

}  // namespace sbc
