#include "symbols/entities.h"

#include "error/diagnostics.h"
#include "lexer/tokenizer.h"
#include "symtest/symbol_table.h"

namespace sbc {

std::array<VariableRecord, MAX_VARIABLES + 1> variableTable{};
std::array<ConstantRecord, MAX_CONSTANTS + 1> constantTable{};
std::array<ArrayRecord, MAX_ARRAYS + 1> arrayTable{};
std::array<DimensionRecord, MAX_DIMENSIONS + 1> dimensionTable{};
std::array<FunctionRecord, MAX_FUNCTIONS + 1> functionTable{};
std::array<ArgumentRecord, MAX_ARGUMENTS + 1> argumentTable{};
std::array<TypeRecord, MAX_TYPES + 1> typeTable{};

int16_t variableCount = 0;
int16_t constantCount = 0;
int16_t arrayCount = 0;
int16_t dimensionCount = 0;
int16_t functionCount = 0;
int16_t argumentCount = 0;
int16_t typeCount = 0;

namespace {

// Steps 1 to 3 of every declaration: check the name, take the next entry of
// the table (refusing one beyond its capacity) and enter the symbol.
struct NewEntry {
    int16_t index;
    int16_t slot;
};

NewEntry enterName(std::string_view name, int16_t& counter, int16_t capacity, const char* overflowMessage,
                   int16_t symbolClass) {
    validateName(name);
    if (counter >= capacity) reportError(overflowMessage);
    ++counter;
    int16_t slot = insertSymbol(name, currentScope, symbolClass, counter);
    return {counter, slot};
}

}  // namespace

int16_t typeSize(int16_t typeId) {
    if (typeId < 1 || typeId > typeCount) return 0;
    return typeTable[static_cast<size_t>(typeId)].sizeInBytes;
}

int16_t declareVariable(std::string_view name, int16_t typeId) {
    NewEntry e = enterName(name, variableCount, MAX_VARIABLES, "Cannot store any more variable information.",
                           CLASS_VARIABLE);
    VariableRecord& v = variableTable[static_cast<size_t>(e.index)];
    v.typeId = typeId;
    v.scope = currentScope;
    v.symbolSlot = e.slot;
    reclassifyUnknownTokens();
    return e.index;
}

int16_t declareConstant(std::string_view name, int16_t typeId, int32_t value) {
    NewEntry e = enterName(name, constantCount, MAX_CONSTANTS, "Cannot store any more constant information.",
                           CLASS_CONSTANT);
    ConstantRecord& c = constantTable[static_cast<size_t>(e.index)];
    c.value = value;
    c.typeId = typeId;
    c.scope = currentScope;
    c.symbolSlot = e.slot;
    reclassifyUnknownTokens();
    return e.index;
}

int16_t declareArray(std::string_view name) {
    NewEntry e = enterName(name, arrayCount, MAX_ARRAYS, "Cannot store any more array information.", CLASS_ARRAY);
    ArrayRecord& a = arrayTable[static_cast<size_t>(e.index)];
    a.scope = currentScope;
    a.symbolSlot = e.slot;
    reclassifyUnknownTokens();
    return e.index;
}

int16_t declareFunction(std::string_view name) {
    NewEntry e = enterName(name, functionCount, MAX_FUNCTIONS, "Cannot store any more function information.",
                           CLASS_FUNCTION);
    FunctionRecord& f = functionTable[static_cast<size_t>(e.index)];
    f.scope = currentScope;
    f.symbolSlot = e.slot;
    f.argumentBytes = 0;
    return e.index;
}

int16_t addDimension(int16_t arrayId) {
    if (dimensionCount >= MAX_DIMENSIONS) reportError("Cannot store any more array dimension information.");
    ++dimensionCount;
    DimensionRecord& d = dimensionTable[static_cast<size_t>(dimensionCount)];
    d.arrayId = arrayId;
    return dimensionCount;
}

int16_t addArgument() {
    if (argumentCount >= MAX_ARGUMENTS) reportError("Cannot store any more function argument information.");
    ++argumentCount;
    return argumentCount;
}

void closeScope() {
    --currentScope;
    if (currentScope < 0) reportInternalError(32742);
    while (variableCount > 0 && variableTable[static_cast<size_t>(variableCount)].scope > currentScope) {
        deleteSymbol(variableTable[static_cast<size_t>(variableCount)].symbolSlot);
        --variableCount;
    }
    while (functionCount > 0 && functionTable[static_cast<size_t>(functionCount)].scope > currentScope) {
        argumentCount = static_cast<int16_t>(argumentCount - functionTable[static_cast<size_t>(functionCount)].parameterCount);
        --functionCount;
    }
    while (constantCount > 0 && constantTable[static_cast<size_t>(constantCount)].scope > currentScope) {
        deleteSymbol(constantTable[static_cast<size_t>(constantCount)].symbolSlot);
        --constantCount;
    }
    while (arrayCount > 0 && arrayTable[static_cast<size_t>(arrayCount)].scope > currentScope) {
        const ArrayRecord& a = arrayTable[static_cast<size_t>(arrayCount)];
        deleteSymbol(a.symbolSlot);
        dimensionCount = static_cast<int16_t>(dimensionCount - a.dimensionCountOfArray);
        --arrayCount;
    }
}

void resetEntities() {
    variableTable.fill({});
    constantTable.fill({});
    arrayTable.fill({});
    dimensionTable.fill({});
    functionTable.fill({});
    argumentTable.fill({});
    typeTable.fill({});
    variableCount = constantCount = arrayCount = dimensionCount = functionCount = argumentCount = typeCount = 0;
}

}  // namespace sbc
