// DIM: scalar variables and arrays with explicit bounds, and their storage.
#include "statements/dim.h"

#include <cstdint>
#include <string>

#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/equation_compiler.h"
#include "expressions/operands.h"
#include "lexer/cursor.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "statements/handlers.h"
#include "statements/statement_loop.h"
#include "symbols/entities.h"
#include "symbols/vocabulary.h"
#include "symtest/symbol_table.h"
#include "support/text.h"

namespace sbc {


namespace {

// A limit in bytes, not elements: an INTEGER array 1 TO 16383 takes 32766 bytes and passes, while
// 1 TO 16384 takes 32768 and is refused.
constexpr int32_t LARGEST_ARRAY = 32767;
// The locals of one procedure, addressed as bp minus a 16-bit offset.
constexpr int32_t LARGEST_FRAME = 32767;

// Folds tokens first..last to a number, a bound of -32768 to 32767;
// anything else is refused.
int16_t constantBound(TokenNumber first, TokenNumber last) {
    const EquationRecord& bound = rec(compileValue({first, last}));
    if (bound.kind != KIND_NUMBER) reportError("Cannot solve constant expression due to illegal element.");
    // The range is checked on the wide value, because the cast below would silently wrap a bound
    // such as 40000.
    if (bound.value < INT16_MIN || bound.value > INT16_MAX) reportNumberTooLarge(bound.value, TYPE_INTEGER);
    return static_cast<int16_t>(bound.value);
}

// Both bounds belong to the array, so 1 TO 10 gives 10. The result is 32 bits wide because -32768
// TO 32767 gives 65536.
int32_t extentOf(const DimensionRecord& d) { return int32_t{d.upperBound} - d.lowerBound + 1; }

// Bytes taken by array `index`: refused above 32767, where the sizes of the
// data line and the frame no longer fit.
int32_t arraySize(ArrayId array) {
    const ArrayRecord& a = arrayRecord(array);
    int64_t size = typeSize(a.elementType);
    for (int16_t k = 0; k < a.dimensionCountOfArray; ++k) {
        // An array's dimensions have consecutive ids from firstDimension. Checking after every
        // factor keeps the product small: at most 32767 before a multiplication, times an extent
        // of at most 65536.
        size *= extentOf(dimensionRecord(static_cast<int16_t>(a.firstDimension + k)));
        if (size > LARGEST_ARRAY) reportError("Array too large: more than 32767 bytes.");
    }
    return static_cast<int32_t>(size);
}

// The directive follows from the total size alone, not from the element type: an array of two BYTE
// elements gets " dw 0" just as one INTEGER does.
std::string dataText(int32_t size) {
    switch (size) {
        case 1: return " db 0";
        case 2: return " dw 0";
        case 4: return " dd 0";
        default: return concat(" db", decimalText(size), " dup (0)");
    }
}

// Reads one "lower TO upper" pair starting at the cursor and fills a new dimension record of the
// array. It returns with the cursor just after the "," or ")" that ended the pair.
void compileSubscript(ArrayId arrayId) {
    DimensionRecord& d = dimensionRecord(addDimension(arrayId));

    TokenNumber start = cursor.position;
    const TokenNumber to = findKeyword(KEYWORD_TO, start, SCAN_ANY_DEPTH);
    if (to == start) reportError("Unspecified lower bound of array");
    if (to == NO_TOKEN_NUMBER) reportError("Expected: TO");
    cursor.position = to;
    d.lowerBound = constantBound(start, previousToken(to));

    start = nextToken(to);
    // The upper bound ends at the "," or ")" outside its own parentheses.
    const TokenNumber terminator = findKeyword(KEYWORD_COMMA, start, SCAN_TO_GROUP_END);
    if (terminator == start) reportError("Unspecified upper bound of array");
    if (terminator == NO_TOKEN_NUMBER) reportError("Expected: , or )");
    // The cursor steps over the terminator because compileDimItem looks back one token to tell a
    // "," (another subscript) from a ")" (end of the list).
    cursor.position = terminator;
    advanceToken();
    d.upperBound = constantBound(start, previousToken(terminator));
    // Equal bounds are allowed and give one element. Refusing the rest keeps every extent at 1 or
    // more, so sizes and strides stay positive.
    if (d.upperBound < d.lowerBound) reportError("Array upper bound is below its lower bound.");
}

// Without a "(" after the name the item is a scalar; otherwise its subscripts are read up to the
// ")" and the element type after them. Either way storage comes last, once the size is known.
void compileDimItem() {
    expectMore();
    const TokenNumber nameToken = cursor.position;
    advanceToken();
    if (!acceptToken(KEYWORD_OPEN_PAREN)) {
        // parseAsType runs as an argument, so the type has been read and accepted before the name
        // is declared.
        const VariableId variable = declareVariableAt(nameToken, parseAsType());
        allocateStorage(CLASS_VARIABLE, raw(variable));
        return;
    }
    const ArrayId array = declareArray(tokenText(nameToken));
    reclassifyUnknownTokens();
    StatementToken& name = tokenToChange(nameToken);
    name.tokenClass = CLASS_ARRAY;
    name.id = raw(array);
    ArrayRecord& a = arrayRecord(array);
    // Set before the first subscript is compiled, since compileSubscript adds the records that
    // this id and the ones after it refer to.
    a.firstDimension = static_cast<int16_t>(entities.dimensionCount + 1);
    int16_t subscripts = 0;
    for (;;) {
        compileSubscript(array);
        ++subscripts;
        if (!isKeywordToken(previousToken(cursor.position), KEYWORD_COMMA)) break;
    }
    a.elementType = parseAsType();
    a.dimensionCountOfArray = subscripts;
    a.storage = symbolTable.currentScope == 0 ? STORAGE_STATIC_ARRAY : STORAGE_LOCAL;
    // The last subscript varies fastest.
    // (A size beyond 32767 bytes is refused by allocateStorage below.)
    int64_t stride = typeSize(a.elementType);
    // Strides are in bytes and need the element type, which follows the subscripts, hence a second
    // pass. For (1 TO 3, 0 TO 4) AS INTEGER the last subscript gets stride 2, the first 2 * 5 =
    // 10, and the running product ends at 30, the array's size.
    for (int16_t k = static_cast<int16_t>(subscripts - 1); k >= 0; --k) {
        DimensionRecord& d = dimensionRecord(static_cast<int16_t>(a.firstDimension + k));
        d.stride = static_cast<int16_t>(stride);
        stride *= extentOf(d);
        // Holding the product just above the limit stops it from overflowing over many dimensions.
        // The strides stored after that don't matter, because arraySize multiplies the extents
        // again and refuses the array.
        if (stride > LARGEST_ARRAY) stride = LARGEST_ARRAY + 1;
    }
    // Needs elementType, firstDimension and dimensionCountOfArray already filled in, as arraySize
    // works from them.
    allocateStorage(CLASS_ARRAY, raw(array));
}

}  // namespace

TypeId parseAsType() {
    expectToken(KEYWORD_AS);
    const StatementToken& t = tokenAt(cursor.position);
    if (t.tokenClass != CLASS_TYPE) reportError("Expected: variable type identifier.");
    const TypeId typeId = typeOf(t);
    advanceToken();
    return typeId;
}

// Works out the size from the entity's record, then takes one of two paths: inside a procedure it
// only grows the frame and writes no output, in the main program it counts the bytes and emits a
// zeroed data line.
void allocateStorage(SymbolClass entityKind, int16_t index) {
    int32_t size = 0;
    SymbolSlot symbolSlot{};
    if (entityKind == CLASS_VARIABLE) {
        const VariableRecord& v = variableRecord(VariableId{index});
        size = typeSize(v.typeId);
        symbolSlot = v.symbolSlot;
    } else if (entityKind == CLASS_ARRAY) {
        size = arraySize(ArrayId{index});
        symbolSlot = arrayRecord(ArrayId{index}).symbolSlot;
    } else {
        // Unreachable: both callers pass a variable or an array.
        reportInternalError(23098);
    }
    if (symbolTable.currentScope != 0) {
        FunctionRecord& f = functionRecord(statementLoop.currentProcedure);
        if (f.frameSize + size > LARGEST_FRAME) reportError("Local variables too large: more than 32767 bytes.");
        // The frame grows first and its new size becomes the offset, as an entity extends upwards
        // from bp minus its offset. In an empty frame an INTEGER gets offset 2, and a LONG after
        // it gets 6.
        f.frameSize = static_cast<int16_t>(f.frameSize + size);
        if (entityKind == CLASS_VARIABLE) {
            VariableRecord& v = variableRecord(VariableId{index});
            v.frameOffset = f.frameSize;
            v.storage = STORAGE_LOCAL;
        } else {
            ArrayRecord& a = arrayRecord(ArrayId{index});
            a.frameOffset = f.frameSize;
            a.storage = STORAGE_LOCAL;
        }
        return;
    }
    // Arrays had their static storage kind set in compileDimItem, so only variables need it here.
    if (entityKind == CLASS_VARIABLE) variableRecord(VariableId{index}).storage = STORAGE_STATIC;
    // The size is added before the check, so the check with 0 temporary bytes already covers this
    // entity.
    globalData.size += size;
    checkGlobalData(0);
    emitDataLine(concat("_", symbolName(symbolSlot), dataText(size)));
}

void reserveGlobalData(int32_t bytes) {
    globalData.size += bytes;
    checkGlobalData(0);
}

// The temporary bytes count for this comparison only and are not added to globalData.size. A total
// of exactly MAX_GLOBAL_DATA still passes.
void checkGlobalData(int32_t temporaryBytes) {
    if (globalData.size + temporaryBytes > MAX_GLOBAL_DATA) {
        reportError(concat("Too much global data: more than ", std::to_string(MAX_GLOBAL_DATA), " bytes."));
    }
}

VariableId declareVariableAt(TokenNumber nameToken, TypeId typeId) {
    const VariableId variable = declareVariable(tokenText(nameToken), typeId);
    // Comes after the declaration, so that later tokens of this name, unknown until now, find the
    // new variable.
    reclassifyUnknownTokens();
    StatementToken& name = tokenToChange(nameToken);
    name.tokenClass = CLASS_VARIABLE;
    name.id = raw(variable);
    return variable;
}

void compileDim() {
    expectToken(KEYWORD_DIM);
    do {
        compileDimItem();
    } while (acceptToken(KEYWORD_COMMA));
    // Each item ends just after its type name, so whatever is left here is neither part of an item
    // nor a "," before another.
    if (!cursor.atEnd) reportError("end of DIM statement expected");
}

}  // namespace sbc
