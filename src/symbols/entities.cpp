#include "symbols/entities.h"

#include "error/diagnostics.h"
#include "support/enums.h"
#include "symtest/symbol_table.h"
#include "support/text.h"

namespace sbc {


namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Steps 1 to 3 of every declaration: check the name, take the next entry of
// the table (refusing one beyond its capacity) and enter the symbol.
struct NewEntry {
    int16_t index;  // the new entry of the table
    SymbolSlot slot;  // the name's slot in the symbol table
};

// The label "_" + name of the entity whose name is in `slot`, as the
// symbol table holds the name.
EntityLabel labelOf(SymbolSlot slot) { return EntityLabel::of("_", symbolNameView(slot)); }

// The names the assembler gives a meaning of its own as the label "_" +
// name: _DATA is the data segment of the medium model.
constexpr std::string_view ASSEMBLER_NAMES[] = {"DATA"};

// A global variable or array, a SUB and a FUNCTION are written as the label
// "_" + name, which must not be one of the assembler's own.
void refuseAssemblerName(std::string_view name) {
    for (std::string_view reserved : ASSEMBLER_NAMES) {
        if (name == reserved) reportError(concat("Illegal symbol name: ", name, ". Name is reserved by the assembler."));
    }
}

// `isLabel`: the name is written into the output as a label.
NewEntry enterName(std::string_view name, int16_t& counter, int16_t capacity, const char* overflowMessage,
                   SymbolClass symbolClass, bool isLabel) {
    validateName(name);
    if (isLabel) refuseAssemblerName(name);
    if (counter >= capacity) reportError(overflowMessage);
    ++counter;
    const SymbolSlot slot = insertSymbol(name, symbolTable.currentScope, symbolClass, counter);
    return {counter, slot};
}

}  // namespace

// A name has 1 to 40 characters, starts with a letter or an underscore, goes on with letters,
// digits and underscores, and does not end with an underscore. So "_a1" passes, while "a_" and a
// lone "_" fail only at the last test.
void validateName(std::string_view name) {
    const std::string prefix = concat("Illegal symbol name: ", name);
    if (name.size() > 40) reportError(concat(prefix, ". Name is too long."));
    // The empty name has to be caught first, because name[0] here and name.back() below need at
    // least one character.
    if (name.empty() || !(isLetter(name[0]) || name[0] == '_')) {
        reportError(concat(prefix, ". ", name.substr(0, 1), " is an illegal first character for a name."));
    }
    for (size_t i = 1; i < name.size(); ++i) {
        char c = name[i];
        if (!(isLetter(c) || isDigit(c) || c == '_')) {
            reportError(concat(prefix, " ", std::string(1, c), " is an illegal character for a name."));
        }
    }
    if (name.back() == '_') reportError(concat(prefix, ". Underscores are not allowed as the last character of identifiers."));
}

int16_t typeSize(TypeId typeId) {
    const int16_t n = raw(typeId);
    if (n < 1 || n > entities.typeCount) return 0;
    return typeRecord(typeId).sizeInBytes;
}

std::string typeName(TypeId typeId) {
    const int16_t n = raw(typeId);
    if (n < 1 || n > entities.typeCount) return {};
    return symbolName(typeRecord(typeId).symbolSlot);
}

VariableId declareVariable(std::string_view name, TypeId typeId) {
    NewEntry e = enterName(name, entities.variableCount, MAX_VARIABLES, "Cannot store any more variable information.",
                           CLASS_VARIABLE, symbolTable.currentScope == 0);
    const VariableId id{e.index};
    VariableRecord& v = variableRecord(id);
    v.typeId = typeId;
    v.scope = symbolTable.currentScope;
    v.symbolSlot = e.slot;
    v.label = labelOf(e.slot);
    symbolReading(e.slot).typeId = raw(typeId);
    return id;
}

ConstantId declareConstant(std::string_view name, TypeId typeId, int32_t value) {
    NewEntry e = enterName(name, entities.constantCount, MAX_CONSTANTS, "Cannot store any more constant information.",
                           CLASS_CONSTANT, false);
    const ConstantId id{e.index};
    ConstantRecord& c = constantRecord(id);
    c.value = value;
    c.typeId = typeId;
    c.scope = symbolTable.currentScope;
    c.symbolSlot = e.slot;
    // A number constant reads as its value; any other as the constant.
    SymbolReading& reading = symbolReading(e.slot);
    reading.typeId = raw(typeId);
    if (typeId == TYPE_BYTE || typeId == TYPE_INTEGER || typeId == TYPE_LONG) {
        reading.tokenClass = CLASS_LITERAL;
        reading.value = value;
    }
    return id;
}

ArrayId declareArray(std::string_view name) {
    NewEntry e = enterName(name, entities.arrayCount, MAX_ARRAYS, "Cannot store any more array information.", CLASS_ARRAY,
                           symbolTable.currentScope == 0);
    const ArrayId id{e.index};
    ArrayRecord& a = arrayRecord(id);
    a.scope = symbolTable.currentScope;
    a.symbolSlot = e.slot;
    a.label = labelOf(e.slot);
    return id;
}

FunctionId declareFunction(std::string_view name) {
    NewEntry e = enterName(name, entities.functionCount, MAX_FUNCTIONS, "Cannot store any more function information.",
                           CLASS_FUNCTION, true);
    const FunctionId id{e.index};
    FunctionRecord& f = functionRecord(id);
    f.scope = symbolTable.currentScope;
    f.symbolSlot = e.slot;
    f.label = labelOf(e.slot);
    f.argumentBytes = 0;
    return id;
}

int16_t addDimension(ArrayId arrayId) {
    if (entities.dimensionCount >= MAX_DIMENSIONS) reportError("Cannot store any more array dimension information.");
    ++entities.dimensionCount;
    DimensionRecord& d = dimensionRecord(entities.dimensionCount);
    d.arrayId = arrayId;
    return entities.dimensionCount;
}

// An argument does not record its procedure, which finds it by position: with 5 arguments stored,
// a procedure with three parameters has firstArgument 6 and owns entries 6 to 8. Its arguments
// must therefore be added without a gap.
int16_t addArgument() {
    if (entities.argumentCount >= MAX_ARGUMENTS) reportError("Cannot store any more function argument information.");
    ++entities.argumentCount;
    return entities.argumentCount;
}

void closeScope() {
    --symbolTable.currentScope;
    // Unreachable: only a procedure closes a scope, after opening its own.
    if (symbolTable.currentScope < 0) reportInternalError(32742);
    while (entities.variableCount > 0 && variableRecord(VariableId{entities.variableCount}).scope > symbolTable.currentScope) {
        deleteSymbol(variableRecord(VariableId{entities.variableCount}).symbolSlot);
        --entities.variableCount;
    }
    while (entities.functionCount > 0 && functionRecord(FunctionId{entities.functionCount}).scope > symbolTable.currentScope) {
        entities.argumentCount = static_cast<int16_t>(entities.argumentCount - functionRecord(FunctionId{entities.functionCount}).parameterCount);
        --entities.functionCount;
    }
    while (entities.constantCount > 0 && constantRecord(ConstantId{entities.constantCount}).scope > symbolTable.currentScope) {
        deleteSymbol(constantRecord(ConstantId{entities.constantCount}).symbolSlot);
        --entities.constantCount;
    }
    while (entities.arrayCount > 0 && arrayRecord(ArrayId{entities.arrayCount}).scope > symbolTable.currentScope) {
        const ArrayRecord& a = arrayRecord(ArrayId{entities.arrayCount});
        deleteSymbol(a.symbolSlot);
        entities.dimensionCount = static_cast<int16_t>(entities.dimensionCount - a.dimensionCountOfArray);
        --entities.arrayCount;
    }
}

}  // namespace sbc
