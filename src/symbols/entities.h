// The entity tables: what the code generator knows about every declared
// variable, constant, array (with its dimensions), SUB/FUNCTION (with its
// arguments) and type. Entries are numbered from 1; each table grows and
// shrinks at its end only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/indices.h"
#include "support/text.h"
#include "symbols/vocabulary_ids.h"

namespace sbc {

// Where a variable or array lives.
enum class StorageKind : int16_t {
    STORAGE_STATIC = 0,        // a scalar in the data section, under its data label
    STORAGE_LOCAL = 1,         // in the frame of the procedure, below bp
    STORAGE_STATIC_ARRAY = 2,  // an array in the data section, under its data label
    STORAGE_UNUSED_3 = 3,      // no variable has it; refused with its own internal error
    STORAGE_PARAMETER = 4,     // pushed by the caller, above bp
    STORAGE_UNUSED_5 = 5,      // no variable has it; refused with its own internal error
};
using enum StorageKind;

constexpr int16_t MAX_VARIABLES = 200;
constexpr int16_t MAX_CONSTANTS = 200;
constexpr int16_t MAX_ARRAYS = 50;
constexpr int16_t MAX_DIMENSIONS = 75;
constexpr int16_t MAX_FUNCTIONS = 100;
constexpr int16_t MAX_ARGUMENTS = 2000;
constexpr int16_t MAX_TYPES = 200;

// The data label of an entity, "_" and its name, made as the entity is
// declared: the operand text of a global variable, the base of a global
// array's elements, the name under which a procedure is defined and
// called. A name has at most 40 characters, so the label fits the block of
// 47 (with its length, 48 bytes).
using EntityLabel = BlockText<47>;

struct VariableRecord {
    TypeId typeId = TYPE_NONE;            // type of the value
    int16_t scope = 0;                    // scope it was declared in
    StorageKind storage = STORAGE_STATIC;  // where it lives
    int16_t frameOffset = 0;              // distance from bp, for a local or a parameter
    SymbolSlot symbolSlot{};              // its name in the symbol table
    EntityLabel label;                    // its data label, the operand text while its storage is static
};

struct ConstantRecord {
    int32_t value = 0;          // the value, folded at compile time
    TypeId typeId = TYPE_NONE;  // type of the value
    int16_t scope = 0;          // scope it was declared in
    SymbolSlot symbolSlot{};    // its name in the symbol table
};

struct ArrayRecord {
    int16_t scope = 0;                     // scope it was declared in
    TypeId elementType = TYPE_NONE;        // type of each element
    StorageKind storage = STORAGE_STATIC;  // STORAGE_STATIC_ARRAY or STORAGE_LOCAL once declared
    int16_t frameOffset = 0;               // distance below bp of its first byte, for a local
    int16_t dimensionCountOfArray = 0;     // number of subscripts
    int16_t firstDimension = 0;            // its first record in the dimension table
    SymbolSlot symbolSlot{};               // its name in the symbol table
    EntityLabel label;                     // its data label, the base of its elements while it is global
};

struct DimensionRecord {
    int16_t lowerBound = 0;  // smallest subscript
    int16_t upperBound = 0;  // largest subscript
    int16_t stride = 0;      // bytes from one subscript value to the next
    ArrayId arrayId{};       // the array it belongs to
};

struct FunctionRecord {
    TypeId returnType = TYPE_NONE;  // type of a FUNCTION's value; none for a SUB
    int16_t scope = 0;              // scope it was declared in
    int16_t parameterCount = 0;     // number of parameters
    int16_t firstArgument = 0;      // its first record in the argument table
    Label returnLabel = NO_LABEL;   // label of its exit code
    int16_t argumentBytes = 0;      // bytes its arguments take on the stack
    int16_t frameSize = 0;          // bytes its locals take below bp
    SymbolSlot symbolSlot{};        // its name in the symbol table
    EntityLabel label;              // its code label, where it is defined and what calls name
};

struct ArgumentRecord {
    StorageKind passing = STORAGE_STATIC;  // how the value is passed: STORAGE_PARAMETER
    int16_t sizeInBytes = 0;               // bytes it takes on the stack
    TypeId typeId = TYPE_NONE;             // type of the parameter
    VariableId variableId{};               // the parameter's variable inside the body
};

struct TypeRecord {
    bool isNumeric = false;   // a number type (all but STRING)
    int16_t sizeInBytes = 0;  // bytes a value takes
    int16_t scope = 0;        // scope it was declared in
    SymbolSlot symbolSlot{};  // its name in the symbol table
};

// Every table with the number of entries in use; entry 0 of each is unused.
struct EntityTables {
    std::array<VariableRecord, MAX_VARIABLES + 1> variables{};     // scalar variables and parameters
    std::array<ConstantRecord, MAX_CONSTANTS + 1> constants{};     // CONST names
    std::array<ArrayRecord, MAX_ARRAYS + 1> arrays{};              // arrays
    std::array<DimensionRecord, MAX_DIMENSIONS + 1> dimensions{};  // the subscripts of the arrays, in order
    std::array<FunctionRecord, MAX_FUNCTIONS + 1> functions{};     // SUBs and FUNCTIONs
    std::array<ArgumentRecord, MAX_ARGUMENTS + 1> arguments{};     // the parameters of the procedures, in order
    std::array<TypeRecord, MAX_TYPES + 1> types{};                 // the types, built-in ones first
    int16_t variableCount = 0;   // entries in use in `variables`
    int16_t constantCount = 0;   // entries in use in `constants`
    int16_t arrayCount = 0;      // entries in use in `arrays`
    int16_t dimensionCount = 0;  // entries in use in `dimensions`
    int16_t functionCount = 0;   // entries in use in `functions`
    int16_t argumentCount = 0;   // entries in use in `arguments`
    int16_t typeCount = 0;       // entries in use in `types`
};
// Part of the compilation state (driver/compilation.h).
extern EntityTables& entities;

// The entry of an entity, a dimension, an argument or a type.
inline VariableRecord& variableRecord(VariableId id) { return entities.variables[tableIndex(id)]; }
inline ConstantRecord& constantRecord(ConstantId id) { return entities.constants[tableIndex(id)]; }
inline ArrayRecord& arrayRecord(ArrayId id) { return entities.arrays[tableIndex(id)]; }
inline FunctionRecord& functionRecord(FunctionId id) { return entities.functions[tableIndex(id)]; }
inline DimensionRecord& dimensionRecord(int16_t n) { return entities.dimensions[static_cast<size_t>(n)]; }
inline ArgumentRecord& argumentRecord(int16_t n) { return entities.arguments[static_cast<size_t>(n)]; }
inline TypeRecord& typeRecord(TypeId id) { return entities.types[tableIndex(id)]; }

// Reports a name that cannot be declared: it must start with a letter or
// "_", go on with letters, digits and "_", not end with "_" and be at most
// 40 characters long.
void validateName(std::string_view name);

// Each declaration checks the name, takes the next entry of its table and
// enters the name in the current scope; it returns the entry's index.
VariableId declareVariable(std::string_view name, TypeId typeId);
ConstantId declareConstant(std::string_view name, TypeId typeId, int32_t value);
ArrayId declareArray(std::string_view name);
FunctionId declareFunction(std::string_view name);
void closeScope();

// The size in bytes of a value of type `typeId`; 0 for no type.
int16_t typeSize(TypeId typeId);
// The name of type `typeId` (BYTE, INTEGER, ...); empty for no type.
std::string typeName(TypeId typeId);

// Makes a new dimension record for array `arrayId`; reports a full table.
int16_t addDimension(ArrayId arrayId);
// Makes a new argument record; reports a full table.
int16_t addArgument();

}  // namespace sbc
