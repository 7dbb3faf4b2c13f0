// The statement loop and the stack of open structures. Structures nest by
// recursion: a structure's handler calls compileStatements for each body,
// and that inner loop returns at the statement that continues or closes it.
#pragma once

#include <array>
#include <cstdint>

namespace sbc {

constexpr int16_t MAX_STRUCTURES = 30;

constexpr int16_t STRUCT_IF = 1;
constexpr int16_t STRUCT_FOR = 2;
constexpr int16_t STRUCT_DO = 3;
constexpr int16_t STRUCT_SUB = 4;
constexpr int16_t STRUCT_FUNCTION = 5;
constexpr int16_t STRUCT_SELECT = 6;

struct StructureRecord {
    int16_t structureKind = 0;
    int32_t labelA = 0;
    int32_t labelB = 0;
    int32_t exitLabel = 0;
};

extern std::array<StructureRecord, MAX_STRUCTURES + 2> structureStack;
extern int16_t structureDepth;
extern int16_t currentProcedure;

void compileStatements();
void nextStatement();
void pushStructure();
StructureRecord& structureAt(int32_t depth);

// True when the current statement starts with keyword `keyword`.
bool statementStartsWith(int16_t keyword);

void resetStatementLoop();

}  // namespace sbc
