#include "driver/compilation.h"

namespace sbc {

// Initialised as a constant where the compiler can evaluate the library's
// string constructors so (the build checks), so that starting the program
// costs nothing for it.
#ifdef SBC_CONSTANT_STATE
constinit
#endif
    Compilation compilation;

DiagnosticsState& diagnostics = compilation.diagnostics;
SourcePosition& sourcePosition = compilation.sourcePosition;
OutputState& writer = compilation.writer;
SymbolTable& symbolTable = compilation.symbolTable;
EntityTables& entities = compilation.entities;
VocabularyState& vocabulary = compilation.vocabulary;
ReaderState& reader = compilation.reader;
TokenizerState& tokenizer = compilation.tokenizer;
CursorState& cursor = compilation.cursor;
EquationTable& equation = compilation.equation;
EquationCompilerState& equationCompiler = compilation.equationCompiler;
OperandState& operands = compilation.operands;
RuntimeState& runtime = compilation.runtime;
StatementLoopState& statementLoop = compilation.statementLoop;
GlobalDataState& globalData = compilation.globalData;
ParserState& parser = compilation.parser;
StageTimes& stageTimes = compilation.stageTimes;

}  // namespace sbc
