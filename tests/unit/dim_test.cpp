#include "support.h"

#include "symbols/vocabulary.h"
#include "statements/handlers.h"
#include "statements/statement_loop.h"
#include "symbols/entities.h"
#include "symtest/symbol_table.h"

namespace sbc {
namespace {

using DimTest = CompilerTest;

// Inside a procedure body DIM writes nothing: each local gets the place
// below bp that ends at the new frame size.
TEST_F(DimTest, LocalsTakeFramePlaces) {
    currentProcedure = declareFunction("P");
    currentScope = 1;
    statement("DIM A AS INTEGER, B AS LONG, C(1 TO 3) AS BYTE, D AS BYTE");
    compileDim();
    const FunctionRecord& p = functionTable[static_cast<size_t>(currentProcedure)];
    EXPECT_EQ(p.frameSize, 10);
    EXPECT_EQ(variableTable[1].storage, STORAGE_LOCAL);
    EXPECT_EQ(variableTable[1].frameOffset, 2);
    EXPECT_EQ(variableTable[2].frameOffset, 6);
    EXPECT_EQ(arrayTable[1].storage, STORAGE_LOCAL);
    EXPECT_EQ(arrayTable[1].frameOffset, 9);
    EXPECT_EQ(variableTable[3].frameOffset, 10);
    EXPECT_EQ(output(), "");
    closeScope();
    EXPECT_EQ(variableCount, 0);
    EXPECT_EQ(arrayCount, 0);
    EXPECT_EQ(dimensionCount, 0);
    EXPECT_EQ(findSymbol("A", 1, hashName("A")), -1);
}

TEST_F(DimTest, StridesLetTheLastSubscriptVaryFastest) {
    statement("DIM M(1 TO 3, 0 TO 4) AS LONG");
    compileDim();
    EXPECT_EQ(arrayTable[1].dimensionCountOfArray, 2);
    EXPECT_EQ(dimensionTable[1].stride, 20);
    EXPECT_EQ(dimensionTable[2].stride, 4);
    EXPECT_EQ(dimensionTable[2].upperBound, 4);
    EXPECT_EQ(output(), "  .DATA\n  _M db 60 dup (0)\n");
}

}  // namespace
}  // namespace sbc
