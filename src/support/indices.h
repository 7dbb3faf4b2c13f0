// The index types: each kind of number that picks out one thing of the
// compilation (a label, a symbol slot, a token, an equation record, an
// entity) is a type of its own, so that one cannot be passed where another
// is wanted. raw() gives the number behind; arithmetic on an index goes
// through stepIndex.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/enums.h"

namespace sbc {

// A label number as newLabel hands it out ("@" and the number in the
// output). NO_LABEL stands for none: a jump that is not made.
enum class Label : int32_t {};
constexpr Label NO_LABEL{0};

// A slot of the symbol table (symtest/symbol_table.h). NO_SYMBOL: a name
// not found.
enum class SymbolSlot : int16_t {};
constexpr SymbolSlot NO_SYMBOL{-1};

// A token of the current statement, numbered from 1 (lexer/tokenizer.h).
// NO_TOKEN_NUMBER: none, or a search that found nothing.
enum class TokenNumber : int16_t {};
constexpr TokenNumber NO_TOKEN_NUMBER{0};

// A record of the equation table (expressions/equation.h). NO_RECORD ends
// a list and stands for none; ROOT_RECORD is the root, whose list is the
// whole expression.
enum class RecordIndex : int16_t {};
constexpr RecordIndex NO_RECORD{-1};
constexpr RecordIndex ROOT_RECORD{0};

// The entities, by their entry in their table (symbols/entities.h), from 1.
enum class VariableId : int16_t {};
enum class ConstantId : int16_t {};
enum class ArrayId : int16_t {};
enum class FunctionId : int16_t {};
// The current procedure when none is: the main program.
constexpr FunctionId MAIN_PROGRAM{0};

// The index `steps` entries after `index`, or before it for a negative step.
template <typename Index>
constexpr Index stepIndex(Index index, int32_t steps) noexcept {
    return static_cast<Index>(static_cast<std::underlying_type_t<Index>>(raw(index) + steps));
}

// The position of `index` in the table it indexes.
template <typename Index>
constexpr size_t tableIndex(Index index) noexcept {
    return static_cast<size_t>(raw(index));
}

}  // namespace sbc
