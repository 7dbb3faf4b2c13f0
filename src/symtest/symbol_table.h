// The one hash table of every name the compiler knows: open addressing with
// double hashing over a prime number of slots, with scopes and classes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/indices.h"

namespace sbc {

// What a name stands for. The id stored beside the class is a KeywordId,
// TypeId or OperatorId, or the index of the entity in its table.
enum class SymbolClass : int16_t {
    CLASS_NONE = 0,  // no symbol (a token beyond the statement)
    CLASS_OPERATOR = 1,
    CLASS_KEYWORD = 2,
    CLASS_VARIABLE = 3,
    CLASS_CONSTANT = 4,
    CLASS_FUNCTION = 5,
    CLASS_TYPE = 6,
    CLASS_LITERAL = 7,   // tokens only
    CLASS_UNKNOWN = 11,  // tokens only
    CLASS_ARRAY = 13,
};
using enum SymbolClass;

constexpr int32_t REQUESTED_SYMBOLS = 200;
constexpr size_t SYMBOL_SLOTS = 420;
constexpr size_t SYMBOL_NAME_LENGTH = 40;

// One slot of the table. The fields a lookup reads on every slot it passes
// (tail, length, use, scope) come first, so that they share the start of
// the record.
struct SymbolEntry {
    uint64_t tail = 0;                            // nameTail of the stored name: a first filter for lookups
    int16_t nameLength = 0;                       // characters used in `name`
    int16_t inUse = 0;                            // -1 occupied, 0 free
    int16_t scope = 0;                            // 0 for the main program, 1 inside a procedure
    SymbolClass symbolClass = CLASS_NONE;         // what the name stands for
    int16_t id = 0;                               // vocabulary id or entity index, by class
    std::array<char, SYMBOL_NAME_LENGTH> name{};  // the name, cut to 40 characters
};

// What a word that names a symbol reads as, as a token (StatementToken,
// lexer/tokenizer.h, has the same four fields first, in this order), so
// that a word is classified from one record. It is set as the name is
// entered and completed by the declaration that enters it, and changes at
// no other time, so a copy stays right for as long as the symbol is.
// A FUNCTION's type is not held: its declaration sets it later.
struct SymbolReading {
    SymbolClass tokenClass = CLASS_NONE;  // the symbol's class; a number constant's is CLASS_LITERAL
    int16_t id = 0;                       // the symbol's id (vocabulary id or entity index)
    int16_t typeId = 0;                   // a variable's or constant's TypeId; 0 (TYPE_NONE) for any other symbol
    int32_t value = 0;                    // a number constant's value; 0 for any other symbol
};

// The characters a name's tail (nameTail) holds: a word of up to this many
// is known by its tail and length alone.
constexpr size_t TAIL_CHARACTERS = 8;

// One remembered lookup of a short word. A word is known by its tail and
// length (the tail alone cannot tell "A" from a NUL and "A").
//
// Entering a name may change the answer of a lookup, and so may removing
// one; either changes the table's stamp, and an entry holds only under the
// stamp of its time. Names are entered by declarations, which come few and
// together, so the words are soon looked up again.
struct RememberedLookup {
    uint64_t tail = 0;             // nameTail of the word, which holds all of it
    uint64_t context = 0;          // lookupContext: the stamp then, the scope and the word's length
    SymbolSlot found = NO_SYMBOL;  // what findVisibleSymbol answered
    SymbolReading reading{};       // the reading of `found` (class none for no symbol), which holds while it does
};

// The remembered lookups of the words whose tails share a place (see
// rememberedLookupPlace in symbol_table.cpp), the one used last first. A
// new lookup moves the first one to the second way and drops the other.
// The two ways take 64 bytes, one cache line where the set is so aligned.
struct alignas(64) RememberedLookupSet {
    std::array<RememberedLookup, 2> ways{};
};
// Places for remembered lookups, a power of two.
constexpr size_t REMEMBERED_LOOKUP_SETS = 512;

struct SymbolTable {
    // Slots 0 to size - 1 are used; one more, after every table size, stays free.
    std::array<SymbolEntry, SYMBOL_SLOTS + 1> slots{};
    // The reading of the symbol in each slot, beside the slots so that
    // the entries stay of 64 bytes; what it holds for a free slot is
    // never read.
    std::array<SymbolReading, SYMBOL_SLOTS + 1> readings{};
    int16_t size = 0;          // the prime number of slots in use
    uint32_t sizeInverse = 0;  // 2^32 / size, rounded up: divides by the size with a multiplication
    int16_t count = 0;         // occupied slots
    int16_t currentScope = 0;  // the scope new names are entered in
    // Changes whenever a name is entered or removed or the table is sized; never 0,
    // so that a remembered lookup of context 0 holds no lookup.
    uint32_t stamp = 1;
    std::array<RememberedLookupSet, REMEMBERED_LOOKUP_SETS> lookups{};  // by rememberedLookupPlace of the tail
};
// Part of the compilation state (driver/compilation.h).
extern SymbolTable& symbolTable;

inline SymbolEntry& symbolEntry(SymbolSlot slot) { return symbolTable.slots[tableIndex(slot)]; }
// The reading of the symbol in `slot`. A declaration completes it right
// after it enters the name, before any word is looked up again.
inline SymbolReading& symbolReading(SymbolSlot slot) { return symbolTable.readings[tableIndex(slot)]; }

// The prime table size chosen for `requested` symbols.
int32_t chooseTableSize(int32_t requested);
// The hash of a name, where its probe sequence starts: the sum of position
// times character code (positions from 1), summed in 32 bits, of which
// only the low 16 bits count.
int16_t hashName(std::string_view name);
// The remainder of n (0 to 65535) divided by the table size.
int32_t remainderBySize(uint32_t n);
SymbolSlot insertSymbol(std::string_view name, int16_t scope, SymbolClass symbolClass, int16_t id);
SymbolSlot findSymbol(std::string_view name, int16_t scope, int16_t hash);

// The last eight characters of a name packed into a number, the last one in
// the low byte; a shorter name is padded with zeros in front. Two names of
// the same length are equal when their tails are and so are the characters
// before their last eight, so a lookup compares one number in most slots it
// passes and no characters at all for a name of up to eight. A caller that
// reads the name character by character can pack it as it reads.
inline uint64_t nameTailStep(uint64_t tail, char c) { return (tail << 8) | static_cast<unsigned char>(c); }
uint64_t nameTail(std::string_view name);

// A word to be looked up, with its tail, which a caller that reads the
// word character by character packs as it reads.
struct NameKey {
    std::string_view name;  // the word's characters
    uint64_t tail = 0;      // nameTail(name)
};
NameKey nameKey(std::string_view name);

// The symbol `key` names as seen from scope `scope`: the one of the highest
// scope from `scope` down to 0 that has the name, which is what findSymbol
// would find first, trying each scope in turn. Every scope's search walks
// the same probe sequence to the same free slot, so the sequence is walked
// once for all of them. The answer for a word of up to TAIL_CHARACTERS is
// remembered (RememberedLookup), and given again while it holds.
SymbolSlot findVisibleSymbol(const NameKey& key, int16_t scope);
// A scope as the remembered lookups are told it: the part of a lookup's
// context (RememberedLookup) that does not depend on the word. It holds
// until a name is entered or removed or the table is sized, so that a caller that
// classifies many words from one scope (a statement's) works it out once.
struct LookupScope {
    uint64_t context = 0;  // the table's stamp in the high 32 bits, the scope in the 16 below, zero below that
};
LookupScope lookupScope(int16_t scope);
// The remembered lookup of a word that was looked up last of the words of
// its place (the newer way of a RememberedLookupSet) and found a symbol,
// while it holds: its `found` and `reading` are what findVisibleSymbol and
// symbolReading would give. Null for any other word. `scope` must be of
// the table as it is now. Small, to be taken in line where words are
// classified.
const RememberedLookup* recentLookup(const NameKey& key, LookupScope scope);
void deleteSymbol(SymbolSlot slot);
std::string symbolName(SymbolSlot slot);
// The same without a copy; valid until the slot is entered again.
std::string_view symbolNameView(SymbolSlot slot);

// Sizes the empty table for `requested` symbols.
void sizeSymbolTable(int32_t requested);

}  // namespace sbc
