// The compiler's fixed vocabulary: keywords, types and operators, entered
// into the symbol table at the start of every compilation.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "support/indices.h"
#include "symbols/vocabulary_ids.h"

namespace sbc {

// One row of the operator table.
struct OperatorRecord {
    int16_t precedence = 0;                        // a smaller number binds more tightly
    OperandShape operandShape = OperandShape::BOTH_SIDES;  // where the operands stand
    SymbolSlot symbolSlot{};                       // the operator's word in the symbol table
};

struct VocabularyState {
    std::array<OperatorRecord, OPERATOR_CAPACITY + 1> operators{};  // by OperatorId; 0 unused
    bool extended = false;  // the extended dialect: PRINT, INPUT and ";" are words, numbers take types
};
// Part of the compilation state (driver/compilation.h).
extern VocabularyState& vocabulary;

// The word of a keyword and of an operator, as the vocabulary enters it;
// empty for an id it has not.
std::string_view keywordWord(KeywordId keyword);
std::string_view operatorWord(OperatorId op);

// The row of operator `id`.
const OperatorRecord& operatorRecord(OperatorId id);

// Fills the type and operator tables and enters every keyword, type and
// operator into the symbol table, which must be sized already.
void loadVocabulary();
// Turns the extended dialect on for this compilation: enters PRINT, INPUT
// and ";" as keywords, after the vocabulary.
void enterExtendedVocabulary();

}  // namespace sbc
