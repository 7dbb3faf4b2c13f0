// Equation records: an expression as linked lists of records, one list per
// parenthesised group, argument list or subscript list, with the operands and
// operators of each list in source order. Record 0 is the root; its list is
// the expression itself.
#pragma once

#include <array>
#include <cstdint>

namespace sbc {

constexpr int16_t MAX_EQUATION_RECORDS = 100;

constexpr int16_t KIND_FREE = 0;
constexpr int16_t KIND_SUB_EQUATION = -1;
constexpr int16_t KIND_OPERATOR = 1;
constexpr int16_t KIND_VARIABLE = 3;
constexpr int16_t KIND_CONSTANT = 4;
constexpr int16_t KIND_FUNCTION = 5;
constexpr int16_t KIND_NUMBER = 7;
constexpr int16_t KIND_REGISTER = 9;
constexpr int16_t KIND_TEMPORARY = 12;
constexpr int16_t KIND_ARRAY = 13;

constexpr int16_t PLACE_REPLACE = 1;
constexpr int16_t PLACE_BEFORE = 2;
constexpr int16_t PLACE_AFTER = 3;

struct EquationRecord {
    int16_t kind = KIND_FREE;
    int16_t id = 0;
    int16_t typeId = 0;
    int16_t next = 0;
    int16_t prev = 0;
    int16_t first = 0;
    int16_t parent = 0;
    int32_t value = 0;
    int16_t symbolSlot = 0;
};

extern std::array<EquationRecord, MAX_EQUATION_RECORDS + 1> equationRecords;

// Parser state, shared by the nested calls of one parse.
extern int16_t recordTop;
extern int16_t parenDepth;
extern int16_t parserToken;
extern int16_t lastToken;
extern int16_t pendingInsert;
extern int16_t separatorOperator;
// Set by an array name or a function name with parameters: the "(" that
// must follow opens an argument or subscript list.
extern bool separatorListFollows;

// The record at `index`; every index outside the table is a caller's fault.
EquationRecord& rec(int32_t index);

bool isNumberRecord(int32_t index);  // a number or a named constant
bool isMemoryRecord(int32_t index);  // a variable or a temporary
bool isRegisterRecord(int32_t index);
bool isValueRecord(int32_t index);   // a variable, a temporary or a register

void parseEquation(int16_t start, int16_t end, int16_t parent);
int16_t allocateEquationRecord();
int16_t placeEquationRecord(const EquationRecord& content, int16_t mode, int16_t anchor);
void resetEquation();
void swapEquationRecords(int16_t a, int16_t b);
bool sameValueType(int16_t a, int16_t b);
bool isVariableRecord(int16_t r);
void normaliseOperators(int16_t list);
void traceFormula(int16_t list);

void resetEquationState();

}  // namespace sbc
