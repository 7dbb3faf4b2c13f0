// The one hash table of every name the compiler knows: open addressing with
// double hashing over a prime number of slots, with scopes and classes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sbc {

constexpr int16_t CLASS_OPERATOR = 1;
constexpr int16_t CLASS_KEYWORD = 2;
constexpr int16_t CLASS_VARIABLE = 3;
constexpr int16_t CLASS_CONSTANT = 4;
constexpr int16_t CLASS_FUNCTION = 5;
constexpr int16_t CLASS_TYPE = 6;
constexpr int16_t CLASS_LITERAL = 7;   // tokens only
constexpr int16_t CLASS_UNKNOWN = 11;  // tokens only
constexpr int16_t CLASS_ARRAY = 13;

constexpr int32_t REQUESTED_SYMBOLS = 200;
constexpr size_t SYMBOL_SLOTS = 420;
constexpr size_t SYMBOL_NAME_LENGTH = 40;

struct SymbolEntry {
    std::array<char, SYMBOL_NAME_LENGTH> name{};
    int16_t nameLength = 0;
    int16_t inUse = 0;  // -1 occupied, 0 free
    int16_t scope = 0;
    int16_t symbolClass = 0;
    int16_t id = 0;
};

extern std::array<SymbolEntry, SYMBOL_SLOTS> symbolTable;
extern int16_t symbolTableSize;
extern int16_t symbolCount;
extern int16_t currentScope;

// The prime table size chosen for `requested` symbols.
int32_t chooseTableSize(int32_t requested);
int16_t hashName(std::string_view name);
int16_t insertSymbol(std::string_view name, int16_t scope, int16_t symbolClass, int16_t id);
int16_t findSymbol(std::string_view name, int16_t scope, int16_t hash);
void deleteSymbol(int16_t slot);
std::string symbolName(int16_t slot);

// Empties the table and sizes it for `requested` symbols.
void resetSymbolTable(int32_t requested);

}  // namespace sbc
