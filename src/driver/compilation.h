// The state of one compilation: every module's state is a part of this one
// value, so that a new compilation starts afresh with one assignment and no
// module's state can be left out of it. The modules name their parts
// through references of their own (`reader`, `writer`, ...), bound here.
#pragma once

#include "codegen/runtime.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/equation_compiler.h"
#include "expressions/operands.h"
#include "lexer/cursor.h"
#include "lexer/reader.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "statements/dim.h"
#include "statements/statement_loop.h"
#include "support/stage_times.h"
#include "symbols/entities.h"
#include "symbols/vocabulary.h"
#include "symtest/symbol_table.h"

namespace sbc {

struct Compilation {
    // Each part is the state of the module that declares its reference,
    // from the bottom layer up.
    DiagnosticsState diagnostics;
    SourcePosition sourcePosition;
    OutputState writer;
    SymbolTable symbolTable;
    EntityTables entities;
    VocabularyState vocabulary;
    ReaderState reader;
    TokenizerState tokenizer;
    CursorState cursor;
    EquationTable equation;
    ParserState parser;
    EquationCompilerState equationCompiler;
    OperandState operands;
    RuntimeState runtime;
    StatementLoopState statementLoop;
    GlobalDataState globalData;
    StageTimes stageTimes;
    // Set when setupCompilation hands the state to a compilation. A state
    // never handed out is still the one the program started with, which is
    // the constructed one: only a used state has to be made anew.
    bool used = false;
};
extern Compilation compilation;

}  // namespace sbc
