// The entity tables: what the code generator knows about every declared
// variable, constant, array (with its dimensions), SUB/FUNCTION (with its
// arguments) and type. Entries are numbered from 1; each table grows and
// shrinks at its end only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sbc {

constexpr int16_t STORAGE_STATIC = 0;
constexpr int16_t STORAGE_LOCAL = 1;
constexpr int16_t STORAGE_STATIC_ARRAY = 2;
constexpr int16_t STORAGE_PARAMETER = 4;

constexpr int16_t MAX_VARIABLES = 200;
constexpr int16_t MAX_CONSTANTS = 200;
constexpr int16_t MAX_ARRAYS = 50;
constexpr int16_t MAX_DIMENSIONS = 75;
constexpr int16_t MAX_FUNCTIONS = 100;
constexpr int16_t MAX_ARGUMENTS = 2000;
constexpr int16_t MAX_TYPES = 200;

struct VariableRecord {
    int16_t typeId = 0;
    int16_t scope = 0;
    int16_t storage = 0;
    int16_t frameOffset = 0;
    int16_t symbolSlot = 0;
};

struct ConstantRecord {
    int32_t value = 0;
    int16_t typeId = 0;
    int16_t scope = 0;
    int16_t symbolSlot = 0;
};

struct ArrayRecord {
    int16_t scope = 0;
    int16_t elementType = 0;
    int16_t storage = 0;
    int16_t frameOffset = 0;
    int16_t dimensionCountOfArray = 0;
    int16_t firstDimension = 0;
    int16_t symbolSlot = 0;
};

struct DimensionRecord {
    int16_t lowerBound = 0;
    int16_t upperBound = 0;
    int16_t stride = 0;
    int16_t arrayId = 0;
};

struct FunctionRecord {
    int16_t returnType = 0;
    int16_t scope = 0;
    int16_t parameterCount = 0;
    int16_t firstArgument = 0;
    int32_t returnLabel = 0;
    int16_t argumentBytes = 0;
    int16_t frameSize = 0;
    int16_t symbolSlot = 0;
};

struct ArgumentRecord {
    int16_t passing = 0;
    int16_t sizeInBytes = 0;
    int16_t typeId = 0;
    int16_t variableId = 0;
};

struct TypeRecord {
    int16_t isNumeric = 0;
    int16_t sizeInBytes = 0;
    int16_t scope = 0;
    int16_t symbolSlot = 0;
};

extern std::array<VariableRecord, MAX_VARIABLES + 1> variableTable;
extern std::array<ConstantRecord, MAX_CONSTANTS + 1> constantTable;
extern std::array<ArrayRecord, MAX_ARRAYS + 1> arrayTable;
extern std::array<DimensionRecord, MAX_DIMENSIONS + 1> dimensionTable;
extern std::array<FunctionRecord, MAX_FUNCTIONS + 1> functionTable;
extern std::array<ArgumentRecord, MAX_ARGUMENTS + 1> argumentTable;
extern std::array<TypeRecord, MAX_TYPES + 1> typeTable;

extern int16_t variableCount;
extern int16_t constantCount;
extern int16_t arrayCount;
extern int16_t dimensionCount;
extern int16_t functionCount;
extern int16_t argumentCount;
extern int16_t typeCount;

int16_t declareVariable(std::string_view name, int16_t typeId);
int16_t declareConstant(std::string_view name, int16_t typeId, int32_t value);
int16_t declareArray(std::string_view name);
int16_t declareFunction(std::string_view name);
void closeScope();

// The size in bytes of a value of type `typeId`; 0 for no type.
int16_t typeSize(int16_t typeId);

// Makes a new dimension record for array `arrayId`; reports a full table.
int16_t addDimension(int16_t arrayId);
// Makes a new argument record; reports a full table.
int16_t addArgument();

void resetEntities();

}  // namespace sbc
