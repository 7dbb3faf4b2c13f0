// Equation records: an expression as linked lists of records, one list per
// parenthesised group, argument list or subscript list, with the operands and
// operators of each list in source order. Record 0 is the root; its list is
// the expression itself.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "expressions/registers.h"
#include "support/indices.h"
#include "symbols/vocabulary_ids.h"

namespace sbc {

constexpr int16_t MAX_EQUATION_RECORDS = 100;
constexpr RecordIndex LAST_RECORD{MAX_EQUATION_RECORDS};
// The first record after the root: where the parser starts, and the whole
// root list of an equation that resetEquation has emptied.
constexpr RecordIndex FIRST_RECORD{1};
// The entry of the table after the last record: the stand-in for NO_RECORD
// in the link mending (EquationTable::records).
constexpr int16_t LINK_STAND_IN = MAX_EQUATION_RECORDS + 1;

// What a record holds.
enum class EquationKind : int16_t {
    KIND_FREE = 0,           // unused
    KIND_SUB_EQUATION = -1,  // a list of its own: a group, argument or subscript list
    KIND_OPERATOR = 1,       // id: OperatorId
    KIND_VARIABLE = 3,       // id: variable index
    KIND_CONSTANT = 4,       // id: constant index; value: its value
    KIND_FUNCTION = 5,       // id: function index
    KIND_NUMBER = 7,         // value: the number
    KIND_REGISTER = 9,       // id: Register number
    KIND_TEMPORARY = 12,     // id: offset in the temporary data area
    KIND_ARRAY = 13,         // id: array index; first: its index record; value: displacement
};
using enum EquationKind;

// Where placeEquationRecord puts a record, relative to its anchor.
enum class Placement : int16_t {
    PLACE_REPLACE = 1,  // over the anchor, keeping the anchor's links
    PLACE_BEFORE = 2,
    PLACE_AFTER = 3,
};
using enum Placement;

struct EquationRecord {
    EquationKind kind = KIND_FREE;  // what the record holds
    int16_t id = 0;                 // operator, entity, register or offset, by kind
    TypeId typeId = TYPE_NONE;      // type of the value
    RecordIndex next{};             // next record in the list, NO_RECORD at its end
    RecordIndex prev{};             // previous record in the list, NO_RECORD at its start
    RecordIndex first{};            // first record of the record's own list (a group); an element's index record
    RecordIndex parent{};           // the record whose list this record is in
    int32_t value = 0;              // a number's value
    SymbolSlot symbolSlot{};        // the symbol the record came from, slot 0 when none
};

// Copies what `from` holds, without its links (prev, next, parent), into
// `to`. Field by field: a record is mostly copied right after some of its
// fields were written, and a copy in wide pieces would wait for them.
inline void copyRecordContents(EquationRecord& to, const EquationRecord& from) {
    to.kind = from.kind;
    to.id = from.id;
    to.typeId = from.typeId;
    to.first = from.first;
    to.value = from.value;
    to.symbolSlot = from.symbolSlot;
}

// The records of the expression being compiled.
struct EquationTable {
    // Record i is records[i]; record 0 is the root. The entry after the
    // last record, records[LINK_STAND_IN], is no record: it stands for
    // NO_RECORD where a link is mended (linkTarget), so that the record
    // after a removed one can be given its new predecessor without asking
    // first whether there is a record after it. Its links are written and
    // never read, and nothing else of it is written: it stays free, which
    // ends the search for a free record (allocateEquationRecord). rec()
    // still refuses NO_RECORD.
    std::array<EquationRecord, LINK_STAND_IN + 1> records{};
    RecordIndex top = ROOT_RECORD;          // highest record the parser has filled
    RecordIndex highest = ROOT_RECORD;      // highest record handed out since the table was cleared; all later ones are zero
    RecordIndex lowestFree = FIRST_RECORD;  // no record from 1 to lowestFree - 1 is free
    // Bit i (word i / 64, bit i % 64) is set for every record i from 1 to
    // the stand-in entry that is free, and may be set for a record in use:
    // the search for a free record tests only the records whose bits are
    // set, and clears the bit of each one it finds in use. A bit is cleared
    // only there and when a record is handed out, and every record that
    // becomes free afterwards is noted (noteFreeRecord), which sets it. The
    // stand-in's bit is never cleared, so a search always ends. All set
    // while the table is empty.
    std::array<uint64_t, 2> freeCandidates{~uint64_t{0}, ~uint64_t{0}};
    // The parser met a sign or a relation at the start of a list or right
    // after another operator: only then can normaliseOperators change the
    // lists. Always set for an equation built by hand.
    bool signsToNormalise = false;
};
// Part of the compilation state (driver/compilation.h).
extern EquationTable& equation;

// One list the parser is filling: the root's, or a group's, an argument
// list's or a subscript list's.
struct ParseLevel {
    RecordIndex parent = ROOT_RECORD;  // the record whose list this is (ROOT_RECORD: the root)
    RecordIndex previous = NO_RECORD;  // the list's last element so far, NO_RECORD while empty
    OperatorId separator = OP_NONE;    // operator a "," stands for in this list (pass, arysub), or none
    bool afterOperator = true;         // the list is empty or its last element is an operator
};

// Every "(" takes a record, so the lists open at once are at most the
// records and the root's list.
constexpr int16_t MAX_PARSE_LEVELS = MAX_EQUATION_RECORDS + 1;

// The parser's place in the statement, set afresh by each parseEquation.
// The lists open at a time are a stack: levels[0] is the root's list and
// levels[parenDepth] the innermost one, the list the next element joins.
// Only levels 0 to parenDepth hold a list of this parse; each is written
// whole when its "(" opens it.
struct ParserState {
    int16_t parenDepth = 0;       // "(" opened and not yet closed: the innermost level
    TokenNumber token{};          // token being read
    TokenNumber lastToken{};      // last token of the expression
    // The separator last put in front of an argument or subscript list,
    // ROOT_RECORD before the first. Records only follow it: once a token
    // has taken the record after it, the top never goes back below it (a
    // ")" gives back only the record its own token took).
    RecordIndex lastSeparator{};
    std::array<ParseLevel, MAX_PARSE_LEVELS> levels{};  // the lists open, outermost first
};
// Part of the compilation state (driver/compilation.h).
extern ParserState& parser;

// Empties the table for a new expression.
void clearEquationTable();

// Reports a record index outside the table: a fault of the compiler.
[[noreturn]] void recordIndexOutOfRange();
// Reports that the table has no record left: "Formula too complex.".
[[noreturn]] void formulaTooComplex();

// Record `index` has become free: the search for a free record starts
// there at the latest, and tests it. The root is never handed out: its removal lowers
// the start to the first record, which the search passes like any record
// in use. A minimum and a maximum, which the compiler makes conditional
// moves: whether the record lies below the lowest free one so far follows
// no pattern the processor can learn.
inline void noteFreeRecord(RecordIndex index) {
    const RecordIndex noted = std::max(index, FIRST_RECORD);
    equation.lowestFree = std::min(equation.lowestFree, noted);
    const auto bit = static_cast<uint32_t>(raw(noted));
    equation.freeCandidates[bit / 64] |= uint64_t{1} << (bit % 64);
}

// The bits of the records from `start` (1 to LINK_STAND_IN) on, in the
// layout of EquationTable::freeCandidates; chosen without a jump.
inline std::array<uint64_t, 2> recordsFrom(int16_t start) {
    const auto from = static_cast<uint32_t>(start);
    const uint64_t fromShift = ~uint64_t{0} << (from % 64);
    return {from < 64 ? fromShift : 0, from < 64 ? ~uint64_t{0} : fromShift};
}

// Every record from 1 to `start` - 1 is in use: they are no longer
// candidates for the search for a free record.
inline void dropCandidatesBelow(RecordIndex start) {
    const std::array<uint64_t, 2> kept = recordsFrom(raw(start));
    equation.freeCandidates[0] &= kept[0];
    equation.freeCandidates[1] &= kept[1];
}

// The record at `index`; every index outside the table is a caller's fault.
// Inline: it is the most frequent call of the expression compiler. One
// unsigned comparison tests both ends: a negative index wraps past the last.
inline EquationRecord& rec(RecordIndex index) {
    if (static_cast<uint16_t>(raw(index)) > static_cast<uint16_t>(raw(LAST_RECORD))) recordIndexOutOfRange();
    return equation.records[tableIndex(index)];
}
// The record a link leads to, for the link mending of the record store:
// rec(index), or the stand-in entry after the table for NO_RECORD.
inline EquationRecord& linkTarget(RecordIndex index) {
    const int16_t entry = index == NO_RECORD ? LINK_STAND_IN : raw(index);
    if (static_cast<uint16_t>(entry) > static_cast<uint16_t>(LINK_STAND_IN)) recordIndexOutOfRange();
    return equation.records[static_cast<size_t>(entry)];
}
// The record after `index` in the table (not in its list).
inline RecordIndex followingRecord(RecordIndex index) { return stepIndex(index, 1); }

// Empties record `index` whole, links included, and lets the search for a
// free record find it.
inline void freeEquationRecord(RecordIndex index) {
    rec(index) = EquationRecord{};
    noteFreeRecord(index);
}

// Takes record x out of its list, giving up the register or the element
// address it holds; a list left empty takes its group with it (never the
// root).
void removeEquationRecord(RecordIndex x);

// What a record holds, asked everywhere in the generators: inline.
inline bool isNumberRecord(RecordIndex index) {  // a number or a named constant
    const EquationKind k = rec(index).kind;
    return k == KIND_NUMBER || k == KIND_CONSTANT;
}
inline bool isMemoryRecord(RecordIndex index) {  // a variable, a temporary or an array element
    const EquationKind k = rec(index).kind;
    return k == KIND_VARIABLE || k == KIND_TEMPORARY || k == KIND_ARRAY;
}
// An array element (an array before its access is compiled).
inline bool isElementRecord(RecordIndex index) { return rec(index).kind == KIND_ARRAY; }
inline bool isRegisterRecord(RecordIndex index) { return rec(index).kind == KIND_REGISTER; }
// A memory operand or a register.
inline bool isValueRecord(RecordIndex index) { return isMemoryRecord(index) || isRegisterRecord(index); }
inline bool isVariableRecord(RecordIndex r) { return r >= ROOT_RECORD && rec(r).kind == KIND_VARIABLE; }
inline bool sameValueType(RecordIndex a, RecordIndex b) { return rec(a).typeId == rec(b).typeId; }

// The id of an operator record and of a register record.
inline OperatorId operatorOf(RecordIndex index) { return static_cast<OperatorId>(rec(index).id); }
inline Register registerOf(RecordIndex index) { return registerFromNumber(rec(index).id); }
inline void setOperator(RecordIndex index, OperatorId id) { rec(index).id = static_cast<int16_t>(id); }

// Parses tokens start to end (NO_TOKEN_NUMBER: to the end of the statement)
// as a new expression: the table is cleared and the root's list filled,
// records numbered from 1 in token order; a "(" makes a group record whose
// list the tokens up to its ")" fill, and an argument or subscript list
// gets its separator operator in front of each element. Unknown words and
// unbalanced parentheses are reported here. The search for a free record
// is left to start after the records the parse filled.
void parseEquation(TokenNumber start, TokenNumber end);
// The lowest free record, for a record placed during the reduction.
RecordIndex allocateEquationRecord();
// Puts `content` over `anchor` (ROOT_RECORD is returned), or into a new
// record before or after it in the anchor's list (the new record is
// returned).
RecordIndex placeEquationRecord(const EquationRecord& content, Placement mode, RecordIndex anchor);
// The two placements into a new record, for callers that know theirs.
RecordIndex placeRecordBefore(const EquationRecord& content, RecordIndex anchor);
RecordIndex placeRecordAfter(const EquationRecord& content, RecordIndex anchor);
// Empties the table for an expression that a statement builds by hand:
// the root's list is record 1 alone, still free, for the first record to
// be placed over (PLACE_REPLACE) and the others before or after it.
void resetEquation();
// Records for the equations that statements build by hand.
EquationRecord makeNumberRecord(TypeId typeId, int32_t value);
EquationRecord makeOperatorRecord(OperatorId id);
// Records a and b exchange what they hold, while the links stay with the
// places in the lists; a register held by either follows its record.
void swapEquationRecords(RecordIndex a, RecordIndex b);
// The end of a two-operand operation in one step: operator record `op`
// (an operator record: its contents hold no register) takes over the
// result from its left neighbour and both neighbours leave the list. The same as swapEquationRecords(left, op) and removing left and
// then right: the left slot keeps the operator's contents as a free
// record, and what the right operand held (a register, an element's
// address) is given up.
void collapseBinaryOperation(RecordIndex op);
// The same for a one-operand operator record and its right neighbour: as
// swapEquationRecords(right, op) and removing right.
void collapseUnaryOperation(RecordIndex op);
// The operator record `op` (an operator record, as above) takes over what
// its left neighbour holds (a procedure's result, an array's element), and
// the neighbour leaves the list: as swapEquationRecords(left, op) and
// removing left.
void collapseLeftOperand(RecordIndex op);
// Both neighbours of operator record `op` leave the list, which keeps op:
// the same as removing the left one and then the right one.
void removeNeighbours(RecordIndex op);
void normaliseOperators(RecordIndex list);
void traceFormula(RecordIndex list);

}  // namespace sbc
