// The statement loop and the stack of open structures. Structures nest by
// recursion: a structure's handler calls compileStatements for each body,
// and that inner loop returns at the statement that continues or closes it.
#pragma once

#include <array>
#include <cstdint>

#include "error/diagnostics.h"
#include "support/indices.h"
#include "symbols/vocabulary_ids.h"

namespace sbc {

constexpr int16_t MAX_STRUCTURES = 30;

enum class StructureKind : int16_t {
    STRUCT_NONE = 0,
    STRUCT_IF = 1,
    STRUCT_FOR = 2,
    STRUCT_DO = 3,
    STRUCT_SUB = 4,
    STRUCT_FUNCTION = 5,
    STRUCT_SELECT = 6,
};
using enum StructureKind;

// One open structure and the labels its statements jump to.
struct StructureRecord {
    StructureKind structureKind = STRUCT_NONE;  // what opened it
    Label labelA = NO_LABEL;     // DO: the top of the loop
    Label labelB = NO_LABEL;     // DO: the LOOP test; IF: the next ELSEIF, ELSE or END IF
    Label exitLabel = NO_LABEL;  // just after the structure; EXIT jumps here
    SourceSpot opening{};        // the first word of the statement that opened it, for notes
};

struct StatementLoopState {
    std::array<StructureRecord, MAX_STRUCTURES + 2> structures{};  // entries 1 to depth are open
    int16_t depth = 0;             // structures open now
    FunctionId currentProcedure = MAIN_PROGRAM;  // the SUB or FUNCTION being compiled, MAIN_PROGRAM in the main program
};
// Part of the compilation state (driver/compilation.h).
extern StatementLoopState& statementLoop;

// One statement loop: reads statement after statement and compiles each.
// A structure's opening statement pushes a structure and calls its handler,
// which calls compileStatements again for each body; a statement that
// continues or closes the innermost structure (ELSE, CASE, NEXT, END IF, ...)
// is checked to fit it and ends the loop, with that statement current for
// the handler to go on. The outermost loop ends at the end of the source.
void compileStatements();
// Makes the next statement current: reads it, writes its echo into the
// output, tokenizes it and resets the cursor. At the end of the source it
// sets reader.endOfSource instead, and reports structures left open.
void nextStatement();
void pushStructure();
StructureRecord& structureAt(int32_t depth);

// True when the current statement starts with keyword `keyword`.
bool statementStartsWith(KeywordId keyword);

}  // namespace sbc
