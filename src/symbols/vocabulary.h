// The compiler's fixed vocabulary: keywords, types and operators, entered
// into the symbol table at the start of every compilation.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "support/indices.h"
#include "symbols/vocabulary_ids.h"

namespace sbc {

// The operators by OperatorId (entry id - 1), with what the compiler needs
// of each before any compilation: the word, the binding and where the
// operands stand. A constant, so that a generator's operand shape can be
// known when the compiler itself is compiled (codegen/dispatch.cpp).
struct OperatorEntry {
    std::string_view name;      // the word, as the tokenizer or the parser writes it
    int16_t precedence;         // a smaller number binds more tightly
    OperandShape operandShape;  // where the operands stand
};

namespace operator_shapes {
constexpr OperandShape BOTH = OperandShape::BOTH_SIDES;
constexpr OperandShape RIGHT = OperandShape::RIGHT_ONLY;
constexpr OperandShape LEFT = OperandShape::LEFT_ONLY;
}  // namespace operator_shapes

inline constexpr OperatorEntry OPERATORS[] = {
    {" NEG", 1, operator_shapes::RIGHT},    {"*", 2, operator_shapes::BOTH},
    {"/", 2, operator_shapes::BOTH},        {"MOD", 2, operator_shapes::BOTH},
    {"+", 3, operator_shapes::BOTH},        {"-", 3, operator_shapes::BOTH},
    {"=", 4, operator_shapes::BOTH},        {">", 4, operator_shapes::BOTH},
    {"<", 4, operator_shapes::BOTH},        {" _<=_ ", 4, operator_shapes::BOTH},
    {" _=>_ ", 4, operator_shapes::BOTH},   {" _<>_ ", 4, operator_shapes::BOTH},
    {"NOT", 5, operator_shapes::RIGHT},     {"AND", 6, operator_shapes::BOTH},
    {"OR", 6, operator_shapes::BOTH},       {"XOR", 6, operator_shapes::BOTH},
    {":=", 99, operator_shapes::BOTH},      {"pass", 100, operator_shapes::RIGHT},
    {"call", 0, operator_shapes::LEFT},     {"arysub", 100, operator_shapes::RIGHT},
    {"@array", 0, operator_shapes::LEFT},   {"", 0, operator_shapes::BOTH},
};

// Where the operands of operator `id` (one of the table's) stand.
constexpr OperandShape operandShapeOf(OperatorId id) { return OPERATORS[raw(id) - 1].operandShape; }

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
