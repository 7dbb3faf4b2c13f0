#include "statements/statement_loop.h"

#include <array>
#include <string>
#include <string_view>

#include "error/diagnostics.h"
#include "expressions/equation_compiler.h"
#include "lexer/cursor.h"
#include "lexer/reader.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "statements/handlers.h"
#include "support/text.h"
#include "symbols/vocabulary.h"
#include "symtest/symbol_table.h"

namespace sbc {


namespace {

// The keyword that opens a structure of kind `kind`.
std::string_view structureWord(StructureKind kind) {
    switch (kind) {
        case STRUCT_IF: return "IF";
        case STRUCT_FOR: return "FOR";
        case STRUCT_DO: return "DO";
        case STRUCT_SUB: return "SUB";
        case STRUCT_FUNCTION: return "FUNCTION";
        case STRUCT_SELECT: return "SELECT";
        case STRUCT_NONE: break;
    }
    return "structure";
}

// The source ended with structures open: one note for each, outermost first.
[[noreturn]] void reportOpenStructures() {
    Diagnostic diagnostic{"Syntax error : not all open structures are closed."};
    for (int32_t depth = 1; depth <= statementLoop.depth; ++depth) {
        const StructureRecord& open = structureAt(depth);
        diagnostic.notes.push_back(
            {open.opening, concat("the ", structureWord(open.structureKind), " opened here is not closed")});
    }
    reportError(diagnostic);
}

// With nothing open this reads entry 0, which structureAt never hands out, so a caller tests the
// depth first.
StructureKind innermostKind() { return statementLoop.structures[static_cast<size_t>(statementLoop.depth)].structureKind; }

// Where the keyword of a closer or continuer stands in its statement.
enum class CloserWord : int8_t {
    FIRST_WORD,  // LOOP, NEXT, ELSE, ELSEIF, CASE, STAY: the statement's first word
    AFTER_END,   // END IF, END SUB, END FUNCTION, END SELECT: the word after END
};
using enum CloserWord;

// A statement that closes or continues the innermost structure, and the two
// placement checks it makes: some structure must be open, and it must be
// the innermost one.
struct CloserRule {
    KeywordId keyword;         // the word that names the statement
    CloserWord word;           // where that word stands
    StructureKind structure;   // the structure that must be innermost
    const char* noneOpen;      // the message when no structure is open
    const char* notInnermost;  // the message when another structure is innermost
    bool closes;               // true: the structure ends here; false: it goes on (ELSE, ELSEIF, CASE, STAY)
};

constexpr std::array<CloserRule, 10> CLOSERS = {{
    {KEYWORD_LOOP, FIRST_WORD, STRUCT_DO, "Illegal <LOOP>. There is no opened <DO> structure.",
     "Illegal <LOOP> : DO..LOOP is not the last structure opened.", true},
    {KEYWORD_NEXT, FIRST_WORD, STRUCT_FOR, "Illegal <NEXT>. There is no opened <FOR..NEXT> structure.",
     "Illegal <NEXT> : FOR..NEXT is not the last structure opened.", true},
    {KEYWORD_ELSE, FIRST_WORD, STRUCT_IF, "Illegal <ELSE>. There is no opened <IF> structure.",
     "Illegal <ELSE> : IF is not the last structure opened.", false},
    {KEYWORD_ELSEIF, FIRST_WORD, STRUCT_IF, "Illegal <ELSEIF>. There is no opened <IF> structure.",
     "Illegal <ELSEIF> : IF is not the last structure opened.", false},
    {KEYWORD_CASE, FIRST_WORD, STRUCT_SELECT, "Illegal <CASE>. There is no open <SELECT> structure.",
     "Illegal <CASE> : SELECT is not the last structure opened.", false},
    {KEYWORD_STAY, FIRST_WORD, STRUCT_SELECT, "Illegal <STAY>. There is no open <SELECT> structure.",
     "Illegal <STAY> : SELECT is not the last structure opened.", false},
    {KEYWORD_IF, AFTER_END, STRUCT_IF, "Illegal <END IF>. There is no opened <IF> structure.",
     "Illegal <END IF> : IF is not the last structure opened.", true},
    {KEYWORD_SUB, AFTER_END, STRUCT_SUB, "Illegal <END SUB>. There is no opened <SUB> structure.",
     "Illegal <END SUB> : SUB is not the last structure opened.", true},
    {KEYWORD_FUNCTION, AFTER_END, STRUCT_FUNCTION, "Illegal <END FUNCTION>. There is no open <FUNCTION> structure.",
     "Illegal <END FUNCTION> : FUNCTION is not the last structure opened.", true},
    {KEYWORD_SELECT, AFTER_END, STRUCT_SELECT, "Illegal <END SELECT>. There is no open <SELECT> structure.",
     "Illegal <END SELECT> : SELECT is not the last structure opened.", true},
}};

// The rule of the closer or continuer named by `token` standing as `word`,
// or none.
const CloserRule* findCloser(const StatementToken& token, CloserWord word) {
    if (token.tokenClass != CLASS_KEYWORD) return nullptr;
    for (const CloserRule& rule : CLOSERS) {
        if (rule.word == word && rule.keyword == keywordOf(token)) return &rule;
    }
    return nullptr;
}

// The placement checks of a closer or continuer, and the closing of the
// structure by a closer. The statements of the innermost structure end here:
// the statement loop returns to the structure's handler.
void endInnermostStatements(const CloserRule& rule) {
    const int32_t closer = tokenAt(FIRST_TOKEN).textPosition;
    if (statementLoop.depth == 0) reportError(Diagnostic{rule.noneOpen, closer});
    if (innermostKind() != rule.structure) {
        const StructureRecord& innermost = structureAt(statementLoop.depth);
        reportError(Diagnostic{rule.notInnermost, closer,
                               {{innermost.opening, concat("the ", structureWord(innermost.structureKind),
                                                           " opened here is the innermost structure")}}});
    }
    if (rule.closes) --statementLoop.depth;
}

// END IF, END SUB, END FUNCTION or END SELECT, which must end the statement.
void compileEnd() {
    advanceToken();
    const CloserRule* rule = findCloser(tokenAt(cursor.position), AFTER_END);
    if (rule == nullptr) {
        // Any other word, or none, is reported as the missing SELECT.
        expectToken(KEYWORD_SELECT);
        return;
    }
    advanceToken();
    expectEnd();
    endInnermostStatements(*rule);
}

void openStructure(StructureKind kind) {
    pushStructure();
    StructureRecord& structure = structureAt(statementLoop.depth);
    structure.structureKind = kind;
    structure.opening = statementSpot(tokenAt(FIRST_TOKEN).textPosition);
}

}  // namespace

// Valid depths are 1 to MAX_STRUCTURES. The reference points into a fixed array, so it stays valid
// while nested structures are pushed and popped.
StructureRecord& structureAt(int32_t depth) {
    // Unreachable: callers ask for open structures only, and the stack stops
    // at its capacity with "Too much opened structures.".
    if (depth < 1 || depth > MAX_STRUCTURES) reportInternalError(1985);
    return statementLoop.structures[static_cast<size_t>(depth)];
}

bool statementStartsWith(KeywordId keyword) { return isKeywordToken(FIRST_TOKEN, keyword); }

// The limit is tested before the step: from depth 29 the 30th structure still opens, and at depth
// 30 the next one is refused.
void pushStructure() {
    if (statementLoop.depth >= MAX_STRUCTURES) reportError("Too much opened structures.");
    ++statementLoop.depth;
}

void nextStatement() {
    readStatement();
    if (reader.endOfSource) {
        if (statementLoop.depth > 0) reportOpenStructures();
        return;
    }
    writeStatementEcho(sourcePosition.currentStatement.data(), sourcePosition.currentStatement.size());
    tokenizeStatement();
    resetCursor();
}

void compileStatements() {
    for (;;) {
        nextStatement();
        if (reader.endOfSource) return;
        const StatementToken& first = tokenAt(FIRST_TOKEN);
        // A statement that starts with no keyword, or with a group, is an
        // assignment or a call.
        if (first.tokenClass != CLASS_KEYWORD || keywordOf(first) == KEYWORD_OPEN_PAREN) {
            compileExpressionStatement(tokensFrom(FIRST_TOKEN));
            continue;
        }
        // A closer or continuer ends the statements of the structure.
        if (const CloserRule* rule = findCloser(first, FIRST_WORD)) {
            endInnermostStatements(*rule);
            return;
        }
        switch (keywordOf(first)) {
            case KEYWORD_IF:
                openStructure(STRUCT_IF);
                compileIf();
                break;
            case KEYWORD_SUB:
            case KEYWORD_FUNCTION:
                if (statementLoop.depth > 0) reportError("not all structures are closed: function definition not allowed");
                openStructure(keywordOf(first) == KEYWORD_SUB ? STRUCT_SUB : STRUCT_FUNCTION);
                compileProcedure();
                break;
            case KEYWORD_RETURN:
                if (statementLoop.currentProcedure == MAIN_PROGRAM) reportError("Illegal RETURN: not in a procedure.");
                compileReturn();
                break;
            case KEYWORD_SELECT:
                openStructure(STRUCT_SELECT);
                compileSelect();
                break;
            case KEYWORD_END:
                compileEnd();
                return;
            case KEYWORD_DO:
                openStructure(STRUCT_DO);
                compileDo();
                break;
            case KEYWORD_FOR:
                openStructure(STRUCT_FOR);
                compileFor();
                break;
            case KEYWORD_EXIT:
                dispatchExit();
                break;
            case KEYWORD_DIM:
                compileDim();
                break;
            case KEYWORD_CONST:
                compileConst();
                break;
            case KEYWORD_PRINT:
                compilePrint();
                break;
            case KEYWORD_INPUT:
                compileInput();
                break;
            case KEYWORD_REM:
                // A remark the reader did not take for one (REM after blanks
                // or a tab): nothing to compile.
                break;
            default:
                // THEN, TO, STEP, CONTINUE, UNTIL, WHILE, ")", ",", AS, IS and
                // STOP have no statement of their own.
                reportError(concat("Syntax error : <", symbolName(first.symbolSlot), "> cannot start a statement."));
        }
    }
}

}  // namespace sbc
