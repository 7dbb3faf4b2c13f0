/*
 * Enters the language's fixed words into the symbol table at scope 0 and turns keyword and
 * operator ids back into words. An id is a word's position in its list, counted from 1, so the
 * order of each list must match its enum. The extended words carry ids past the end of the keyword
 * list.
 */
#include "symbols/vocabulary.h"

#include <string_view>

#include "support/enums.h"
#include "symbols/entities.h"
#include "symtest/symbol_table.h"

namespace sbc {


namespace {

// The list ends with the empty word, which is entered as a keyword of its own.
constexpr std::string_view KEYWORDS[] = {
    "REM",  "DIM", "FOR", "NEXT",   "DO",  "LOOP",     "IF",     "THEN",  "ELSE",  "ELSEIF", "EXIT",
    "END",  "TO",  "STEP", "CONTINUE", "UNTIL", "WHILE", "(",     ")",     ",",     "AS",     "SUB",
    "FUNCTION", "RETURN", "CONST", "SELECT", "CASE", "STAY", "IS", "STOP", "",
};

struct TypeEntry {
    std::string_view name;  // the type's keyword
    int16_t sizeInBytes;    // bytes a value takes
    bool isNumeric;         // all types but STRING
};

constexpr TypeEntry TYPES[] = {
    {"BYTE", 1, true}, {"INTEGER", 2, true}, {"LONG", 4, true}, {"SINGLE", 4, true}, {"DOUBLE", 8, true},
    {"STRING", 4, false}, {"", 0, false},
};

}  // namespace

void enterExtendedVocabulary() {
    vocabulary.extended = true;
    insertSymbol("PRINT", 0, CLASS_KEYWORD, raw(KEYWORD_PRINT));
    insertSymbol("INPUT", 0, CLASS_KEYWORD, raw(KEYWORD_INPUT));
    insertSymbol(";", 0, CLASS_KEYWORD, raw(KEYWORD_SEMICOLON));
}

std::string_view keywordWord(KeywordId keyword) {
    const int16_t id = raw(keyword);
    // STOP, id 30, reads KEYWORDS[29]; id 31 reaches the default and gives an empty view.
    if (id >= 1 && id < raw(KEYWORD_STOP) + 1) return KEYWORDS[id - 1];
    switch (keyword) {
        case KEYWORD_PRINT: return "PRINT";
        case KEYWORD_INPUT: return "INPUT";
        case KEYWORD_SEMICOLON: return ";";
        default: return {};
    }
}

std::string_view operatorWord(OperatorId op) {
    const int16_t id = raw(op);
    return id >= 1 && id <= raw(OP_ARRAY) ? OPERATORS[id - 1].name : std::string_view{};
}

// The id is not checked: it must lie within the table, and OP_NONE gives the unused row 0.
const OperatorRecord& operatorRecord(OperatorId id) { return vocabulary.operators[static_cast<size_t>(raw(id))]; }

void loadVocabulary() {
    for (int16_t i = 1;; ++i) {
        std::string_view word = KEYWORDS[i - 1];
        insertSymbol(word, 0, CLASS_KEYWORD, i);
        // Tested after the insertion, so the empty word gets id 31.
        if (word.empty()) break;
    }
    // Ids come from the running count, which must start at 0 for BYTE to get 1 and STRING 6.
    for (const TypeEntry& t : TYPES) {
        if (t.name.empty()) break;
        ++entities.typeCount;
        TypeRecord& record = typeRecord(TypeId{entities.typeCount});
        record.sizeInBytes = t.sizeInBytes;
        record.isNumeric = t.isNumeric;
        record.scope = 0;
        record.symbolSlot = insertSymbol(t.name, 0, CLASS_TYPE, entities.typeCount);
    }
    // Stops before the empty name, which insertSymbol would report as a duplicate of keyword 31.
    for (int16_t i = 1; !OPERATORS[i - 1].name.empty(); ++i) {
        OperatorRecord& record = vocabulary.operators[static_cast<size_t>(i)];
        record.symbolSlot = insertSymbol(OPERATORS[i - 1].name, 0, CLASS_OPERATOR, i);
        record.precedence = OPERATORS[i - 1].precedence;
        record.operandShape = OPERATORS[i - 1].operandShape;
    }
}

}  // namespace sbc
