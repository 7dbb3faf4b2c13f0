#include "symbols/vocabulary.h"

#include <string_view>

#include "symbols/entities.h"
#include "symtest/symbol_table.h"

namespace sbc {

std::array<OperatorRecord, OPERATOR_CAPACITY + 1> operatorTable{};
std::array<std::string, REGISTER_COUNT + 1> registerName{};
std::array<int16_t, REGISTER_COUNT + 1> registerSize{};

namespace {

struct RegisterEntry {
    std::string_view name;
    int16_t size;
};

constexpr RegisterEntry REGISTERS[] = {
    {"ax", 2}, {"bx", 2}, {"cx", 2}, {"dx", 2},     {"al", 1}, {"bl", 1}, {"cl", 1}, {"dl", 1},
    {"ah", 1}, {"bh", 1}, {"ch", 1}, {"dh", 1},     {"eax", 4}, {"ebx", 4}, {"ecx", 4}, {"edx", 4},
    {"bp", 2}, {"si", 2}, {"di", 2}, {"ss", 2},     {"ds", 2}, {"es", 2}, {"cs", 2}, {"ip", 2},
    {"", 0},
};

// The list ends with the empty word, which is entered as a keyword of its own.
constexpr std::string_view KEYWORDS[] = {
    "REM",  "DIM", "FOR", "NEXT",   "DO",  "LOOP",     "IF",     "THEN",  "ELSE",  "ELSEIF", "EXIT",
    "END",  "TO",  "STEP", "CONTINUE", "UNTIL", "WHILE", "(",     ")",     ",",     "AS",     "SUB",
    "FUNCTION", "RETURN", "CONST", "SELECT", "CASE", "STAY", "IS", "STOP", "",
};

struct TypeEntry {
    std::string_view name;
    int16_t sizeInBytes;
    int16_t isNumeric;
};

constexpr TypeEntry TYPES[] = {
    {"BYTE", 1, 1}, {"INTEGER", 2, 1}, {"LONG", 4, 1}, {"SINGLE", 4, 1}, {"DOUBLE", 8, 1}, {"STRING", 4, 0}, {"", 0, 0},
};

struct OperatorEntry {
    std::string_view name;
    int16_t precedence;
    int16_t operandShape;
};

constexpr OperatorEntry OPERATORS[] = {
    {" NEG", 1, 1},   {"*", 2, 0},      {"/", 2, 0},      {"MOD", 2, 0},  {"+", 3, 0},     {"-", 3, 0},
    {"=", 4, 0},      {">", 4, 0},      {"<", 4, 0},      {" _<=_ ", 4, 0}, {" _=>_ ", 4, 0}, {" _<>_ ", 4, 0},
    {"NOT", 5, 1},    {"AND", 6, 0},    {"OR", 6, 0},     {"XOR", 6, 0},  {":=", 99, 0},   {"pass", 100, 1},
    {"call", 0, 2},   {"arysub", 100, 1}, {"@array", 0, 2}, {"", 0, 0},
};

}  // namespace

void loadVocabulary() {
    for (int16_t i = 1; !REGISTERS[i - 1].name.empty(); ++i) {
        registerName[static_cast<size_t>(i)] = std::string(REGISTERS[i - 1].name);
        registerSize[static_cast<size_t>(i)] = REGISTERS[i - 1].size;
    }
    for (int16_t i = 1;; ++i) {
        std::string_view word = KEYWORDS[i - 1];
        insertSymbol(word, 0, CLASS_KEYWORD, i);
        if (word.empty()) break;
    }
    for (const TypeEntry& t : TYPES) {
        if (t.name.empty()) break;
        ++typeCount;
        TypeRecord& record = typeTable[static_cast<size_t>(typeCount)];
        record.sizeInBytes = t.sizeInBytes;
        record.isNumeric = t.isNumeric;
        record.scope = 0;
        record.symbolSlot = insertSymbol(t.name, 0, CLASS_TYPE, typeCount);
    }
    for (int16_t i = 1; !OPERATORS[i - 1].name.empty(); ++i) {
        OperatorRecord& record = operatorTable[static_cast<size_t>(i)];
        record.symbolSlot = insertSymbol(OPERATORS[i - 1].name, 0, CLASS_OPERATOR, i);
        record.precedence = OPERATORS[i - 1].precedence;
        record.operandShape = OPERATORS[i - 1].operandShape;
    }
}

void resetVocabulary() {
    operatorTable.fill({});
    registerName.fill({});
    registerSize.fill(0);
}

}  // namespace sbc
