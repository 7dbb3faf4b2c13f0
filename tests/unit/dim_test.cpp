/*
 * Runs compileDim on DIM statements and checks the entity records and the assembler text left
 * behind. One test sets the current procedure and scope by hand first, so its names become locals;
 * the other declares at module level.
 */
#include "support.h"

#include "statements/handlers.h"
#include "statements/statement_loop.h"
#include "symbols/entities.h"
#include "symbols/vocabulary.h"
#include "symtest/symbol_table.h"

namespace sbc {
namespace {

using DimTest = CompilerTest;

// Inside a procedure body DIM writes nothing: each local gets the place
// below bp that ends at the new frame size.
TEST_F(DimTest, LocalsTakeFramePlaces) {
    statementLoop.currentProcedure = declareFunction("P");
    symbolTable.currentScope = 1;
    statement("DIM A AS INTEGER, B AS LONG, C(1 TO 3) AS BYTE, D AS BYTE");
    compileDim();
    const FunctionRecord& p = functionRecord(statementLoop.currentProcedure);
    // A takes 2 bytes, B 4, C 3 and D 1, so the places end at 2, 6, 9 and 10. The array C is not
    // counted among the variables, which makes D variable 3.
    EXPECT_EQ(p.frameSize, 10);
    EXPECT_EQ(entities.variables[1].storage, STORAGE_LOCAL);
    EXPECT_EQ(entities.variables[1].frameOffset, 2);
    EXPECT_EQ(entities.variables[2].frameOffset, 6);
    EXPECT_EQ(entities.arrays[1].storage, STORAGE_LOCAL);
    EXPECT_EQ(entities.arrays[1].frameOffset, 9);
    EXPECT_EQ(entities.variables[3].frameOffset, 10);
    EXPECT_EQ(output(), "");
    closeScope();
    EXPECT_EQ(entities.variableCount, 0);
    EXPECT_EQ(entities.arrayCount, 0);
    EXPECT_EQ(entities.dimensionCount, 0);
    EXPECT_EQ(findSymbol("A", 1, hashName("A")), NO_SYMBOL);
}

TEST_F(DimTest, StridesLetTheLastSubscriptVaryFastest) {
    statement("DIM M(1 TO 3, 0 TO 4) AS LONG");
    compileDim();
    EXPECT_EQ(entities.arrays[1].dimensionCountOfArray, 2);
    // A LONG has 4 bytes and a row five of them, so the strides are 20 and 4, and three rows fill
    // 60 bytes.
    EXPECT_EQ(entities.dimensions[1].stride, 20);
    EXPECT_EQ(entities.dimensions[2].stride, 4);
    EXPECT_EQ(entities.dimensions[2].upperBound, 4);
    EXPECT_EQ(output(), "  .DATA\n  _M db 60 dup (0)\n");
}

}  // namespace
}  // namespace sbc
