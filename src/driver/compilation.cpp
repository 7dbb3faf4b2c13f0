#include "driver/compilation.h"

namespace sbc {

// Made when the program starts, in the program's zeroed data, and taken as
// it is by the first compilation. A state initialised as a constant would
// lie in the initialised data instead, whose pages cost more to touch (each
// is read from the program's file and copied when first written): a small
// compilation starts faster this way.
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
