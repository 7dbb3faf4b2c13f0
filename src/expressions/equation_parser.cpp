#include <array>
#include <string>

#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "lexer/tokenizer.h"
#include "support/enums.h"
#include "support/stage_times.h"
#include "symbols/entities.h"
#include "symbols/vocabulary.h"
#include "symtest/symbol_table.h"

namespace sbc {

namespace {

void parseList(RecordIndex parent);

void nextRecord() {
    if (parser.pendingInsert != ROOT_RECORD) {
        equation.top = followingRecord(parser.pendingInsert);
        parser.pendingInsert = ROOT_RECORD;
    } else {
        equation.top = followingRecord(equation.top);
    }
    if (equation.top > LAST_RECORD) formulaTooComplex();
    if (equation.top > equation.highest) equation.highest = equation.top;
}

// The list one call of parseEquation fills.
struct Level {
    RecordIndex parent;                // the record whose list this is (ROOT_RECORD: the root)
    OperatorId savedSeparator;         // the separator of the enclosing list, restored after a group
    RecordIndex previous = NO_RECORD;  // the list's last element so far, NO_RECORD while empty
    bool afterOperator = true;         // the list is empty or its last element is an operator
};

// Puts record r at the end of the level's list. A group has no successor
// until one is appended after it; every other element already names r, the
// record after it, as its provisional successor.
void appendToLevel(Level& level, RecordIndex r) {
    if (level.previous > ROOT_RECORD) rec(level.previous).next = r;
    rec(r).prev = level.previous;
    rec(r).parent = level.parent;
    level.previous = r;
    level.afterOperator = rec(r).kind == KIND_OPERATOR;
}

// Appends an element that came from a token, provisionally followed by the
// next record.
void linkRecord(Level& level, RecordIndex r, SymbolSlot symbolSlot) {
    appendToLevel(level, r);
    rec(r).symbolSlot = symbolSlot;
    rec(r).next = followingRecord(r);
}

// "(": a group, or the argument or subscript list after a name, parsed into
// a list of its own. In an argument or subscript list each element is
// preceded by its separator operator (pass, arysub).
void parseGroup(Level& level, bool listFollows) {
    ++parser.parenDepth;
    const RecordIndex group = equation.top;
    rec(group).kind = KIND_SUB_EQUATION;
    rec(group).first = followingRecord(group);
    // A group right after a group follows it in the list like any other
    // element (two operands in a row are then reported).
    appendToLevel(level, group);
    const OperatorId levelSeparator = listFollows ? parser.separator : OP_NONE;
    parser.separator = levelSeparator;
    parseList(group);
    if (levelSeparator != OP_NONE) {
        // While parsing, every record up to the top is in use.
        equation.lowestFree = followingRecord(equation.top);
        EquationRecord separator;
        separator.kind = KIND_OPERATOR;
        separator.id = raw(levelSeparator);
        parser.pendingInsert = placeEquationRecord(separator, PLACE_BEFORE, rec(group).first);
    }
    parser.separator = level.savedSeparator;
}

// ")": ends the level's list, which must not be empty.
void closeGroup(Level& level) {
    --parser.parenDepth;
    if (parser.parenDepth < 0) reportError("Too many left parentheses: ) .");
    if (rec(rec(level.parent).first).kind == KIND_FREE) reportError("Syntax error : Parentheses enclosing nothing.");
    equation.top = stepIndex(equation.top, -1);
    rec(level.parent).next = NO_RECORD;
    // The list ends at its own last element (a separator inserted in front
    // of an inner list may hold a higher slot number).
    if (level.previous > ROOT_RECORD) rec(level.previous).next = NO_RECORD;
}

// The kind of record a token makes when it is an element by itself, by
// token class: an operator, a variable, or a number (a literal, or a named
// number); KIND_FREE for the classes that need more.
constexpr std::array<EquationKind, 16> SINGLE_RECORD_KIND = [] {
    std::array<EquationKind, 16> kinds{};
    kinds[raw(CLASS_OPERATOR)] = KIND_OPERATOR;
    kinds[raw(CLASS_VARIABLE)] = KIND_VARIABLE;
    kinds[raw(CLASS_LITERAL)] = KIND_NUMBER;
    kinds[raw(CLASS_CONSTANT)] = KIND_NUMBER;
    return kinds;
}();

// The operators that normaliseOperators rewrites when they stand at the
// start of a list or after another operator, by operator id.
constexpr std::array<bool, 32> REWRITTEN_AFTER_OPERATOR = [] {
    std::array<bool, 32> rewritten{};
    for (OperatorId id : {OP_NEG, OP_ADD, OP_SUBTRACT, OP_EQUAL, OP_GREATER}) rewritten[static_cast<size_t>(raw(id))] = true;
    return rewritten;
}();

// Two operators in a row that normaliseOperators merges into one: a sign
// after a sign, and the comparisons that the tokenizer splits in two
// characters (> =, < =, < >).
struct OperatorMerge {
    OperatorId previous;  // the operator before
    OperatorId current;   // the operator right after it
    OperatorId merged;    // the one operator the two become
};

constexpr std::array<OperatorMerge, 9> OPERATOR_MERGES = {{
    // A "-" after "+" stays what it is; two minus signs are a "+".
    {OP_ADD, OP_SUBTRACT, OP_SUBTRACT},
    {OP_ADD, OP_NEG, OP_NEG},
    {OP_SUBTRACT, OP_SUBTRACT, OP_ADD},
    {OP_SUBTRACT, OP_NEG, OP_ADD},
    {OP_NEG, OP_SUBTRACT, OP_ADD},
    {OP_NEG, OP_NEG, OP_ADD},
    // The comparisons of two characters.
    {OP_GREATER, OP_EQUAL, OP_GREATER_EQUAL},
    {OP_LESS, OP_EQUAL, OP_LESS_EQUAL},
    {OP_LESS, OP_GREATER, OP_NOT_EQUAL},
}};

// The operator that `previous` followed by `current` merge into, OP_NONE
// when the two stay apart.
OperatorId mergedOperator(OperatorId previous, OperatorId current) {
    for (const OperatorMerge& merge : OPERATOR_MERGES) {
        if (merge.previous == previous && merge.current == current) return merge.merged;
    }
    return OP_NONE;
}

// An operator, a variable or a number: one record of the token's id, type
// and value (the value of any token but a number is 0).
void parseSingleRecord(Level& level, const StatementToken& token, EquationKind kind) {
    EquationRecord& e = rec(equation.top);
    e.kind = kind;
    e.id = token.id;
    e.typeId = token.typeId;
    e.value = token.value;
    if (kind == KIND_OPERATOR && level.afterOperator && REWRITTEN_AFTER_OPERATOR[static_cast<size_t>(token.id) & 31]) {
        equation.signsToNormalise = true;
    }
    linkRecord(level, equation.top, token.symbolSlot);
}

// An array or function name: the name record and the operator that applies
// it (@array, call). An array, and a function with parameters, must be
// followed by its list in parentheses.
void parseNamedList(Level& level, const StatementToken& token) {
    const bool isArray = token.tokenClass == CLASS_ARRAY;
    const RecordIndex name = equation.top;
    EquationRecord& n = rec(name);
    n.kind = isArray ? KIND_ARRAY : KIND_FUNCTION;
    n.id = token.id;
    n.typeId = token.typeId;
    appendToLevel(level, name);
    n.next = followingRecord(name);
    nextRecord();
    setOperator(equation.top, isArray ? OP_ARRAY : OP_CALL);
    rec(equation.top).kind = KIND_OPERATOR;
    const bool parenFollows =
        parser.token < parser.lastToken && isKeywordToken(nextToken(parser.token), KEYWORD_OPEN_PAREN);
    if (isArray) {
        if (!parenFollows) reportError("Expected: array subscripts between parentheses");
        parser.separator = OP_ARYSUB;
        parser.listFollows = true;
    } else if (functionRecord(FunctionId{token.id}).parameterCount > 0) {
        if (!parenFollows) reportError("Syntax error : Parameter list expected after function call.");
        parser.separator = OP_PASS;
        parser.listFollows = true;
    }
    linkRecord(level, equation.top, token.symbolSlot);
}

// A "," inside an argument or subscript list: the list's separator operator.
void parseSeparator(Level& level, const StatementToken& token) {
    EquationRecord& e = rec(equation.top);
    e.kind = KIND_OPERATOR;
    e.id = raw(parser.separator);
    e.typeId = TYPE_NONE;
    linkRecord(level, equation.top, token.symbolSlot);
}

// True when tokens `a` and `b` touch in the statement's text: a number
// and the "." of a fraction, with no blank between them.
bool touching(const StatementToken& a, const StatementToken& b) {
    return a.textPosition > 0 && b.textPosition == a.textPosition + a.textLength;
}

bool isNumberToken(const StatementToken& token) {
    return token.tokenClass == CLASS_LITERAL && token.typeId != TYPE_STRING;
}

// An unknown word. The dialect has no fractions: a "." that touches a number
// on either side is told to be one.
[[noreturn]] void reportUnknownSymbol(TokenNumber word) {
    const StatementToken& token = tokenAt(word);
    Diagnostic diagnostic{tokenText(word) + " : unknown symbol", token.textPosition};
    const StatementToken& before = tokenAt(previousToken(word));
    const StatementToken& after = tokenAt(nextToken(word));
    const bool fraction = tokenText(word) == "." && ((isNumberToken(before) && touching(before, token)) ||
                                                     (isNumberToken(after) && touching(token, after)));
    if (fraction) {
        diagnostic.notes.push_back({statementSpot(token.textPosition),
                                    "numbers have no fraction here: the dialect has integer literals only"});
    }
    reportError(diagnostic);
}

// One token of the level; false when it closes the level.
bool parseElement(Level& level, const StatementToken& token, bool listFollows) {
    // Most tokens make one record each, and are told apart by a table
    // rather than by a jump on their class.
    const auto tokenClass = static_cast<uint16_t>(raw(token.tokenClass));
    if (tokenClass < SINGLE_RECORD_KIND.size() && SINGLE_RECORD_KIND[tokenClass] != KIND_FREE) {
        parseSingleRecord(level, token, SINGLE_RECORD_KIND[tokenClass]);
        return true;
    }
    switch (token.tokenClass) {
        case CLASS_KEYWORD:
            if (token.id == raw(KEYWORD_OPEN_PAREN)) {
                parseGroup(level, listFollows);
                return true;
            }
            if (token.id == raw(KEYWORD_CLOSE_PAREN)) {
                closeGroup(level);
                return false;
            }
            if (token.id == raw(KEYWORD_COMMA) && parser.separator != OP_NONE) {
                parseSeparator(level, token);
                return true;
            }
            break;
        case CLASS_ARRAY:
        case CLASS_FUNCTION: parseNamedList(level, token); return true;
        case CLASS_UNKNOWN: reportUnknownSymbol(parser.token);
        default: break;
    }
    reportError(Diagnostic{tokenText(parser.token) + " : illegal in equations.", token.textPosition});
}

// The tokens from the parser's next one into the list of record `parent`:
// the root's list, or a group's by a nested call.
void parseList(RecordIndex parent) {
    Level level{parent, parser.separator};
    rec(parent).first = followingRecord(equation.top);
    for (;;) {
        // The tokens ran out inside a group that was never closed.
        if (parent != ROOT_RECORD && parser.token >= parser.lastToken) reportError("Missing a left parenthesis ) .");
        parser.token = nextToken(parser.token);
        if (parser.token > lastToken()) reportError("Unexpected end of statement");
        nextRecord();
        const bool listFollows = parser.listFollows;
        parser.listFollows = false;
        if (!parseElement(level, tokenAt(parser.token), listFollows)) break;
        if (parser.token >= parser.lastToken) break;
    }
    if (parent == ROOT_RECORD && parser.parenDepth > 0) reportError("Missing a left parenthesis ) .");
    if (level.previous > ROOT_RECORD) rec(level.previous).next = NO_RECORD;
    parser.separator = level.savedSeparator;
}

}  // namespace

void parseEquation(TokenNumber start, TokenNumber end) {
    const StageScope stageScope(Stage::PARSE);
    clearEquationTable();
    parser = {};
    rec(ROOT_RECORD).prev = NO_RECORD;
    rec(ROOT_RECORD).next = NO_RECORD;
    parser.token = previousToken(start);
    parser.lastToken = end != NO_TOKEN_NUMBER ? end : lastToken();
    parseList(ROOT_RECORD);
}

void normaliseOperators(RecordIndex list) {
    const StageScope stageScope(Stage::PARSE);
    // After a change the walk resumes at the first record whose neighbours
    // changed (the records before it stay as they were): at p once pp is
    // gone, else at c.
    RecordIndex c = rec(list).first;
    while (c > ROOT_RECORD) {
        bool changed = false;
        RecordIndex resume = c;
        const RecordIndex p = rec(c).prev;
        if (p > ROOT_RECORD && rec(p).kind == KIND_OPERATOR) {
            const RecordIndex pp = rec(p).prev;
            // An operator without a right operand (a call, an array access)
            // ends an operand: a sign after it is the binary operator.
            const bool ppIsOperator = pp > ROOT_RECORD && rec(pp).kind == KIND_OPERATOR &&
                                      operatorRecord(operatorOf(pp)).operandShape != OperandShape::LEFT_ONLY;
            const OperatorId pid = operatorOf(p);
            const OperatorId ppid = ppIsOperator ? operatorOf(pp) : OP_NONE;
            const OperatorId merged = ppIsOperator ? mergedOperator(ppid, pid) : OP_NONE;
            auto negateOrNeg = [&](bool countsAsChange) {
                if (isNumberRecord(c)) {
                    rec(c).value = static_cast<int32_t>(0u - static_cast<uint32_t>(rec(c).value));
                    removeEquationRecord(p);
                    changed = true;
                } else {
                    setOperator(p, OP_NEG);
                    changed = countsAsChange;
                }
            };
            if (pp != NO_RECORD && !ppIsOperator) {
                // p is a binary operator after an operand: no rule applies.
            } else if (pid == OP_SUBTRACT && pp == NO_RECORD) {
                negateOrNeg(true);
            } else if (merged != OP_NONE) {
                // pp goes and p becomes the merged operator.
                removeEquationRecord(pp);
                resume = p;
                setOperator(p, merged);
                changed = true;
            } else if ((pid == OP_SUBTRACT || pid == OP_NEG) && ppIsOperator) {
                negateOrNeg(pid != OP_NEG);
            } else if (pid == OP_ADD && (pp == NO_RECORD || ppIsOperator)) {
                removeEquationRecord(p);
                changed = true;
            }
        }
        if (rec(c).kind == KIND_SUB_EQUATION) normaliseOperators(c);
        c = changed ? resume : rec(c).next;
    }
}

void traceFormula(RecordIndex list) {
    // The trace shows none of the records of the list: all that is left of
    // it is the line end after the whole formula.
    if (list == ROOT_RECORD) diagnostics.console << '\n';
}

}  // namespace sbc
