#include "symtest/symbol_table.h"

#include <cmath>
#include <utility>

#include "error/diagnostics.h"
#include "support/text.h"

namespace sbc {


namespace {

// Trial division from 3 up to the rounded square root. A candidate with an
// empty divisor range (3 and 5) does not count as prime.
bool acceptedAsPrime(int32_t c) {
    auto limit = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(c))));
    if (limit < 3) return false;
    for (int32_t d = 3; d <= limit; ++d) {
        if (c % d == 0) return false;
    }
    return true;
}

// The characters before a name's last eight, which its tail does not hold.
size_t charactersBeforeTail(size_t length) { return length > 8 ? length - 8 : 0; }

// The stored name is the key's: same tail and length first (one test that
// most other names fail), then the characters the tail does not cover.
bool storedNameEquals(const SymbolEntry& entry, const NameKey& key) {
    const uint64_t differences = (entry.tail ^ key.tail) | (static_cast<size_t>(entry.nameLength) ^ key.name.size());
    if (differences != 0) return false;
    const size_t before = charactersBeforeTail(key.name.size());
    for (size_t i = 0; i < before; ++i) {
        if (entry.name[i] != key.name[i]) return false;
    }
    return true;
}

// The probe sequence: start at the hash, step down by size - hash (by 1 for
// hash 0), wrapping below 0. The size is prime, so every slot is visited.
struct Probe {
    int32_t slot;  // the slot to look at now
    int32_t step;  // how far each step goes down
    explicit Probe(int16_t hash) : slot(hash), step(hash == 0 ? 1 : symbolTable.size - hash) {}
    SymbolSlot current() const { return SymbolSlot{static_cast<int16_t>(slot)}; }
    void advance() {
        slot -= step;
        slot = slot < 0 ? slot + symbolTable.size : slot;
    }
};

// Walks the probe sequence of `key`, which starts at `hash`, up to its
// first free slot and finds the slot of the name in the highest scope
// from `lowest` to `highest`, the first one along the sequence in that
// scope; NO_SYMBOL when there is none. The walk ends early at a slot of
// scope `highest`, which nothing beats. In a table without a free slot on
// the sequence the walk stops where it started, after every slot.
SymbolSlot walkInScopes(const NameKey& key, int16_t hash, int16_t lowest, int16_t highest) {
    SymbolSlot found = NO_SYMBOL;
    int16_t foundScope = -1;
    Probe probe(hash);
    for (int32_t visited = 0; visited < symbolTable.size; ++visited, probe.advance()) {
        const SymbolEntry& entry = symbolEntry(probe.current());
        if (entry.inUse == 0) break;
        if (!storedNameEquals(entry, key) || entry.scope < lowest || entry.scope > highest) continue;
        if (entry.scope == highest) return probe.current();
        if (entry.scope > foundScope) {
            found = probe.current();
            foundScope = entry.scope;
        }
    }
    return found;
}

// Every remembered lookup is stale from here on: the table is about to
// change. Should the stamp come round to 0 again, the lookups are
// forgotten, so that none made under an earlier turn can hold.
void advanceStamp() {
    ++symbolTable.stamp;
    if (symbolTable.stamp != 0) return;
    symbolTable.lookups.fill(RememberedLookupSet{});
    symbolTable.stamp = 1;
}

// The place in symbolTable.lookups of a word with tail `tail`: the tail
// times a large odd number (Fibonacci hashing), with the high half folded
// onto the low half, so that the low bits depend on every character.
size_t rememberedLookupPlace(uint64_t tail) {
    uint64_t mixed = tail * 0x9E3779B97F4A7C15u;
    mixed ^= mixed >> 32;
    return static_cast<size_t>(mixed & (REMEMBERED_LOOKUP_SETS - 1));
}

// What besides the word a remembered lookup must agree in, in one number
// so that it is compared at once: the table's stamp in the high 32 bits,
// the scope in the 16 bits below, the word's length (at most
// TAIL_CHARACTERS) in the low 16 bits.
uint64_t lookupContext(int16_t scope, size_t length) { return lookupScope(scope).context | length; }

// Zero when `remembered` is the lookup of the word of tail `tail` in
// context `context` and still holds.
uint64_t lookupDifferences(const RememberedLookup& remembered, uint64_t tail, uint64_t context) {
    return (remembered.tail ^ tail) | (remembered.context ^ context);
}

// Looks a word of more than TAIL_CHARACTERS up from `scope` in the table;
// such words are not remembered. Out of line, as rememberLookup is.
[[gnu::noinline]] SymbolSlot lookUpLongWord(const NameKey& key, int16_t scope) {
    return walkInScopes(key, hashName(key.name), 0, scope);
}

// Looks `key` up from `scope` in the table and remembers the answer in
// `set`, as the newer of its two. It is kept out of line, so that a lookup
// answered from memory saves none of the registers a walk needs.
[[gnu::noinline]] SymbolSlot rememberLookup(RememberedLookupSet& set, const NameKey& key, int16_t scope) {
    const SymbolSlot found = walkInScopes(key, hashName(key.name), 0, scope);
    set.ways[1] = set.ways[0];
    const SymbolReading reading = found == NO_SYMBOL ? SymbolReading{} : symbolReading(found);
    set.ways[0] = RememberedLookup{key.tail, lookupContext(scope, key.name.size()), found, reading};
    return found;
}

}  // namespace

int32_t chooseTableSize(int32_t requested) {
    const double factor = static_cast<double>(1.3f);
    auto n = static_cast<int32_t>(std::floor(static_cast<double>(requested) * factor + 0.5));
    if (n % 2 == 0) n += 1;
    int32_t c = n - 2 < 1 ? 1 : n - 2;
    for (;;) {
        c += 2;
        if (acceptedAsPrime(c) && ((c - 3) % 4 == 0 || c > 2 * requested)) return c;
    }
}

int16_t hashName(std::string_view name) {
    uint32_t sum = 0;
    uint32_t position = 0;
    for (char ch : name) {
        ++position;
        sum += position * static_cast<unsigned char>(ch);
    }
    // The sum modulo 65536, read as a 16-bit two's-complement number.
    const uint32_t low = sum & 0xFFFFu;
    const uint32_t magnitude = low >= 0x8000u ? 0x10000u - low : low;
    return static_cast<int16_t>(remainderBySize(magnitude));
}

int32_t remainderBySize(uint32_t n) {
    // The quotient n * sizeInverse / 2^32, rounded down, is exact: n times
    // the rounding error of sizeInverse (less than the size) stays below 2^32.
    const auto quotient = static_cast<uint32_t>((static_cast<uint64_t>(n) * symbolTable.sizeInverse) >> 32);
    return static_cast<int32_t>(n - quotient * static_cast<uint32_t>(symbolTable.size));
}

SymbolSlot insertSymbol(std::string_view name, int16_t scope, SymbolClass symbolClass, int16_t id) {
    const NameKey key = nameKey(name);
    Probe probe(hashName(name));
    for (int32_t visited = 0; visited < symbolTable.size; ++visited, probe.advance()) {
        SymbolEntry& entry = symbolEntry(probe.current());
        if (entry.inUse != 0) {
            if (storedNameEquals(entry, key)) {
                if (entry.scope == scope) {
                    reportError(concat("Symbol ", name, " already exists in this scope."));
                }
                if (entry.symbolClass != symbolClass) {
                    reportError(concat("Symbol ", name,
                                       " is assigned a different class in another scope. The same identifiers in "
                                       "different scopes must always belong to the same class."));
                }
            }
            continue;
        }
        advanceStamp();
        entry = SymbolEntry{};
        entry.inUse = -1;
        for (size_t i = 0; i < name.size() && i < SYMBOL_NAME_LENGTH; ++i) entry.name[i] = name[i];
        entry.nameLength = static_cast<int16_t>(name.size() < SYMBOL_NAME_LENGTH ? name.size() : SYMBOL_NAME_LENGTH);
        entry.tail = nameTail(std::string_view(entry.name.data(), static_cast<size_t>(entry.nameLength)));
        entry.scope = scope;
        entry.symbolClass = symbolClass;
        entry.id = id;
        symbolReading(probe.current()) = SymbolReading{symbolClass, id, 0, 0};
        ++symbolTable.count;
        if (symbolTable.count >= symbolTable.size) reportError("Too many symbols. Symbol table is full.");
        return probe.current();
    }
    reportError("Too many symbols. Symbol table is full.");
}

SymbolSlot findSymbol(std::string_view name, int16_t scope, int16_t hash) {
    return walkInScopes(NameKey{name, nameTail(name)}, hash, scope, scope);
}

uint64_t nameTail(std::string_view name) {
    uint64_t tail = 0;
    for (char c : name) tail = nameTailStep(tail, c);
    return tail;
}

NameKey nameKey(std::string_view name) { return NameKey{name, nameTail(name)}; }

SymbolSlot findVisibleSymbol(const NameKey& key, int16_t scope) {
    if (scope < 0) return NO_SYMBOL;
    const size_t length = key.name.size();
    if (length > TAIL_CHARACTERS) return lookUpLongWord(key, scope);
    RememberedLookupSet& set = symbolTable.lookups[rememberedLookupPlace(key.tail)];
    // Most words are held by the newer way; one held by the older becomes
    // the newer, so that a word used again is found in the first test.
    const uint64_t context = lookupContext(scope, length);
    if (lookupDifferences(set.ways[0], key.tail, context) == 0) return set.ways[0].found;
    if (lookupDifferences(set.ways[1], key.tail, context) == 0) {
        std::swap(set.ways[0], set.ways[1]);
        return set.ways[0].found;
    }
    return rememberLookup(set, key, scope);
}

LookupScope lookupScope(int16_t scope) {
    return LookupScope{(uint64_t{symbolTable.stamp} << 32) | (uint64_t{static_cast<uint16_t>(scope)} << 16)};
}

const RememberedLookup* recentLookup(const NameKey& key, LookupScope scope) {
    // A longer word, or one seen from a scope below 0, is never remembered;
    // the length must be tested here, as a length of more than 16 bits
    // would not keep to its place in the context.
    const size_t length = key.name.size();
    if (length > TAIL_CHARACTERS) return nullptr;
    const RememberedLookup& newer = symbolTable.lookups[rememberedLookupPlace(key.tail)].ways[0];
    const bool holds = lookupDifferences(newer, key.tail, scope.context | length) == 0 && raw(newer.found) >= 0;
    return holds ? &newer : nullptr;
}

void deleteSymbol(SymbolSlot slot) {
    if (raw(slot) < 0 || raw(slot) >= symbolTable.size || symbolEntry(slot).inUse == 0) {
        reportError("Symbol not used. Illogical deletion request.");
    }
    advanceStamp();
    symbolEntry(slot).inUse = 0;
    --symbolTable.count;
}

std::string symbolName(SymbolSlot slot) { return std::string(symbolNameView(slot)); }

std::string_view symbolNameView(SymbolSlot slot) {
    if (raw(slot) < 0 || tableIndex(slot) >= SYMBOL_SLOTS) return {};
    const SymbolEntry& entry = symbolEntry(slot);
    return std::string_view(entry.name.data(), static_cast<size_t>(entry.nameLength));
}

void sizeSymbolTable(int32_t requested) {
    int32_t size = chooseTableSize(requested);
    symbolTable.size = static_cast<int16_t>(size < static_cast<int32_t>(SYMBOL_SLOTS) ? size : static_cast<int32_t>(SYMBOL_SLOTS));
    const auto divisor = static_cast<uint64_t>(symbolTable.size);
    symbolTable.sizeInverse = static_cast<uint32_t>(((uint64_t{1} << 32) + divisor - 1) / divisor);
    advanceStamp();
}

}  // namespace sbc
