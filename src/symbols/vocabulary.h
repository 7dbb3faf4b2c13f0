// The compiler's fixed vocabulary: keywords, types, operators and registers.
// The position of an entry in its list is its id.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sbc {

// KeywordId
constexpr int16_t KEYWORD_REM = 1;
constexpr int16_t KEYWORD_DIM = 2;
constexpr int16_t KEYWORD_FOR = 3;
constexpr int16_t KEYWORD_NEXT = 4;
constexpr int16_t KEYWORD_DO = 5;
constexpr int16_t KEYWORD_LOOP = 6;
constexpr int16_t KEYWORD_IF = 7;
constexpr int16_t KEYWORD_THEN = 8;
constexpr int16_t KEYWORD_ELSE = 9;
constexpr int16_t KEYWORD_ELSEIF = 10;
constexpr int16_t KEYWORD_EXIT = 11;
constexpr int16_t KEYWORD_END = 12;
constexpr int16_t KEYWORD_TO = 13;
constexpr int16_t KEYWORD_STEP = 14;
constexpr int16_t KEYWORD_CONTINUE = 15;
constexpr int16_t KEYWORD_UNTIL = 16;
constexpr int16_t KEYWORD_WHILE = 17;
constexpr int16_t KEYWORD_OPEN_PAREN = 18;
constexpr int16_t KEYWORD_CLOSE_PAREN = 19;
constexpr int16_t KEYWORD_COMMA = 20;
constexpr int16_t KEYWORD_AS = 21;
constexpr int16_t KEYWORD_SUB = 22;
constexpr int16_t KEYWORD_FUNCTION = 23;
constexpr int16_t KEYWORD_RETURN = 24;
constexpr int16_t KEYWORD_CONST = 25;
constexpr int16_t KEYWORD_SELECT = 26;
constexpr int16_t KEYWORD_CASE = 27;
constexpr int16_t KEYWORD_STAY = 28;
constexpr int16_t KEYWORD_IS = 29;
constexpr int16_t KEYWORD_STOP = 30;

// TypeId
constexpr int16_t TYPE_BYTE = 1;
constexpr int16_t TYPE_INTEGER = 2;
constexpr int16_t TYPE_LONG = 3;
constexpr int16_t TYPE_SINGLE = 4;
constexpr int16_t TYPE_DOUBLE = 5;
constexpr int16_t TYPE_STRING = 6;

// OperatorId
constexpr int16_t OP_NEG = 1;
constexpr int16_t OP_MULTIPLY = 2;
constexpr int16_t OP_DIVIDE = 3;
constexpr int16_t OP_MOD = 4;
constexpr int16_t OP_ADD = 5;
constexpr int16_t OP_SUBTRACT = 6;
constexpr int16_t OP_EQUAL = 7;
constexpr int16_t OP_GREATER = 8;
constexpr int16_t OP_LESS = 9;
constexpr int16_t OP_LESS_EQUAL = 10;
constexpr int16_t OP_GREATER_EQUAL = 11;
constexpr int16_t OP_NOT_EQUAL = 12;
constexpr int16_t OP_NOT = 13;
constexpr int16_t OP_AND = 14;
constexpr int16_t OP_OR = 15;
constexpr int16_t OP_XOR = 16;
constexpr int16_t OP_ASSIGN = 17;
constexpr int16_t OP_PASS = 18;
constexpr int16_t OP_CALL = 19;
constexpr int16_t OP_ARYSUB = 20;
constexpr int16_t OP_ARRAY = 21;
constexpr int16_t OPERATOR_CAPACITY = 25;

// Register numbers
constexpr int16_t REG_AX = 1;
constexpr int16_t REG_BX = 2;
constexpr int16_t REG_CX = 3;
constexpr int16_t REG_DX = 4;
constexpr int16_t REG_AL = 5;
constexpr int16_t REG_BL = 6;
constexpr int16_t REG_AH = 9;
constexpr int16_t REG_EAX = 13;
constexpr int16_t REG_ECX = 15;
constexpr int16_t REG_EDX = 16;
constexpr int16_t REG_BP = 17;
constexpr int16_t REG_DI = 19;
constexpr int16_t REGISTER_COUNT = 24;

struct OperatorRecord {
    int16_t precedence = 0;
    int16_t operandShape = 0;  // 0 both sides, 1 right only, 2 left only
    int16_t symbolSlot = 0;
};

extern std::array<OperatorRecord, OPERATOR_CAPACITY + 1> operatorTable;
extern std::array<std::string, REGISTER_COUNT + 1> registerName;
extern std::array<int16_t, REGISTER_COUNT + 1> registerSize;

// Fills the register, type and operator tables and enters every keyword,
// type and operator into the symbol table, which must be sized already.
void loadVocabulary();

void resetVocabulary();

}  // namespace sbc
