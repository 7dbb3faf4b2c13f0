// The ids of the compiler's fixed vocabulary. A word's id is its position
// in its list, and the symbol table stores it beside the word's class.
// This header depends on nothing, so that every layer can name the words.
#pragma once

#include <cstdint>

namespace sbc {

enum class KeywordId : int16_t {
    KEYWORD_NONE = 0,
    KEYWORD_REM = 1,
    KEYWORD_DIM = 2,
    KEYWORD_FOR = 3,
    KEYWORD_NEXT = 4,
    KEYWORD_DO = 5,
    KEYWORD_LOOP = 6,
    KEYWORD_IF = 7,
    KEYWORD_THEN = 8,
    KEYWORD_ELSE = 9,
    KEYWORD_ELSEIF = 10,
    KEYWORD_EXIT = 11,
    KEYWORD_END = 12,
    KEYWORD_TO = 13,
    KEYWORD_STEP = 14,
    KEYWORD_CONTINUE = 15,
    KEYWORD_UNTIL = 16,
    KEYWORD_WHILE = 17,
    KEYWORD_OPEN_PAREN = 18,
    KEYWORD_CLOSE_PAREN = 19,
    KEYWORD_COMMA = 20,
    KEYWORD_AS = 21,
    KEYWORD_SUB = 22,
    KEYWORD_FUNCTION = 23,
    KEYWORD_RETURN = 24,
    KEYWORD_CONST = 25,
    KEYWORD_SELECT = 26,
    KEYWORD_CASE = 27,
    KEYWORD_STAY = 28,
    KEYWORD_IS = 29,
    KEYWORD_STOP = 30,
    // Keyword 31 is the empty word that ends the list. The extended dialect
    // adds these:
    KEYWORD_PRINT = 32,
    KEYWORD_INPUT = 33,
    KEYWORD_SEMICOLON = 34,
};
using enum KeywordId;

// The ids of the types; the built-in types come first, in this order. An id
// is an index into the type table.
enum class TypeId : int16_t {
    TYPE_NONE = 0,
    TYPE_BYTE = 1,
    TYPE_INTEGER = 2,
    TYPE_LONG = 3,
    TYPE_SINGLE = 4,
    TYPE_DOUBLE = 5,
    TYPE_STRING = 6,
};
using enum TypeId;

enum class OperatorId : int16_t {
    OP_NONE = 0,
    OP_NEG = 1,
    OP_MULTIPLY = 2,
    OP_DIVIDE = 3,
    OP_MOD = 4,
    OP_ADD = 5,
    OP_SUBTRACT = 6,
    OP_EQUAL = 7,
    OP_GREATER = 8,
    OP_LESS = 9,
    OP_LESS_EQUAL = 10,
    OP_GREATER_EQUAL = 11,
    OP_NOT_EQUAL = 12,
    OP_NOT = 13,
    OP_AND = 14,
    OP_OR = 15,
    OP_XOR = 16,
    OP_ASSIGN = 17,
    OP_PASS = 18,
    OP_CALL = 19,
    OP_ARYSUB = 20,
    OP_ARRAY = 21,
};
using enum OperatorId;
constexpr int16_t OPERATOR_CAPACITY = 25;

// Where an operator takes its operands.
enum class OperandShape : int16_t {
    BOTH_SIDES = 0,  // one on each side, of the same type
    RIGHT_ONLY = 1,  // NEG, NOT, pass, arysub
    LEFT_ONLY = 2,   // call, @array: their list follows them
};

}  // namespace sbc
