#include <algorithm>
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

// The last record in use while parsing: the top, or the separator last
// put in front of a list when it lies after the top (the tokens of the
// list ended right before it was put there).
RecordIndex lastRecordInUse() { return std::max(equation.top, parser.lastSeparator); }

// The record for the next token: the one after the last record in use. It
// becomes the top, and is returned.
RecordIndex nextRecord() {
    equation.top = followingRecord(lastRecordInUse());
    // The new top is at least 1: the test compares it as rec() does, as an
    // unsigned number, so that rec(top) needs no test of its own after it.
    if (static_cast<uint16_t>(raw(equation.top)) > static_cast<uint16_t>(raw(LAST_RECORD))) formulaTooComplex();
    equation.highest = std::max(equation.highest, equation.top);
    return equation.top;
}

// The innermost open list: the one the next element joins.
ParseLevel& innermostLevel() { return parser.levels[static_cast<size_t>(parser.parenDepth)]; }

// The record whose `next` link names the element after the level's last
// one: that last element, or for an empty list the stand-in entry after
// the table (linkTarget), which nothing reads. NO_RECORD (-1) is moved up
// to the stand-in by arithmetic rather than by a jump: whether a list is
// still empty follows the source, not a pattern.
EquationRecord& lastLink(const ParseLevel& level) {
    const int32_t previous = raw(level.previous);
    const int32_t entry = previous + static_cast<int32_t>(previous < 0) * (LINK_STAND_IN + 1);
    if (static_cast<uint32_t>(entry) > static_cast<uint32_t>(LINK_STAND_IN)) recordIndexOutOfRange();
    return equation.records[static_cast<size_t>(entry)];
}

// Puts record r at the end of the level's list. A group has no successor
// until one is appended after it; every other element already names r, the
// record after it, as its provisional successor.
void appendToLevel(ParseLevel& level, RecordIndex r) {
    lastLink(level).next = r;
    EquationRecord& e = rec(r);
    e.prev = level.previous;
    e.parent = level.parent;
    level.previous = r;
    level.afterOperator = e.kind == KIND_OPERATOR;
}

// Appends an element that came from a token, provisionally followed by the
// next record.
void linkRecord(ParseLevel& level, RecordIndex r, SymbolSlot symbolSlot) {
    appendToLevel(level, r);
    rec(r).symbolSlot = symbolSlot;
    rec(r).next = followingRecord(r);
}

// What the parser does with a token (TOKEN_ACTION).
enum class TokenAction : uint8_t {
    SINGLE_RECORD,   // an operator, a variable or a number: one record (SINGLE_RECORD_KIND)
    OPEN_LIST,       // "(": a group, or the list after an array or function name
    CLOSE_LIST,      // ")"
    SEPARATOR,       // ",": the separator of an argument or subscript list
    NAMED_LIST,      // an array or function name: its record and the operator that applies it
    UNKNOWN_SYMBOL,  // a word the symbol table does not know
    ILLEGAL,         // anything else: illegal in equations
};

// The token classes and the keyword ids each fit in the masks below, so
// that any value a token holds, brought into range by its mask, picks an
// entry of the tables: the values no token has read as ILLEGAL.
constexpr uint16_t CLASS_MASK = 15;
constexpr uint16_t KEYWORD_MASK = 63;
static_assert(raw(CLASS_ARRAY) <= CLASS_MASK && raw(CLASS_UNKNOWN) <= CLASS_MASK);
static_assert(raw(KEYWORD_SEMICOLON) <= KEYWORD_MASK);

// The token's class as a table entry.
size_t classEntry(const StatementToken& token) {
    return static_cast<uint16_t>(raw(token.tokenClass)) & CLASS_MASK;
}

// What the parser does with a token, by its class and its id: entry
// class * 64 + id (masked) of the table. Only a keyword's action depends on
// its id; every other class has the same action in all of its 64 entries.
// One read tells a token apart, without a jump on its class.
constexpr size_t ACTION_ENTRIES = (CLASS_MASK + 1) * (KEYWORD_MASK + 1);
constexpr std::array<TokenAction, ACTION_ENTRIES> TOKEN_ACTION = [] {
    std::array<TokenAction, ACTION_ENTRIES> actions{};
    actions.fill(TokenAction::ILLEGAL);
    auto forClass = [&](SymbolClass c, TokenAction action) {
        for (size_t id = 0; id <= KEYWORD_MASK; ++id) actions[static_cast<size_t>(raw(c)) * (KEYWORD_MASK + 1) + id] = action;
    };
    for (SymbolClass c : {CLASS_OPERATOR, CLASS_VARIABLE, CLASS_LITERAL, CLASS_CONSTANT}) forClass(c, TokenAction::SINGLE_RECORD);
    forClass(CLASS_ARRAY, TokenAction::NAMED_LIST);
    forClass(CLASS_FUNCTION, TokenAction::NAMED_LIST);
    forClass(CLASS_UNKNOWN, TokenAction::UNKNOWN_SYMBOL);
    auto forKeyword = [&](KeywordId k, TokenAction action) {
        actions[static_cast<size_t>(raw(CLASS_KEYWORD)) * (KEYWORD_MASK + 1) + static_cast<size_t>(raw(k))] = action;
    };
    forKeyword(KEYWORD_OPEN_PAREN, TokenAction::OPEN_LIST);
    forKeyword(KEYWORD_CLOSE_PAREN, TokenAction::CLOSE_LIST);
    forKeyword(KEYWORD_COMMA, TokenAction::SEPARATOR);
    return actions;
}();

// The action of `token`, from TOKEN_ACTION.
TokenAction tokenAction(const StatementToken& token) {
    const size_t id = static_cast<uint16_t>(token.id) & KEYWORD_MASK;
    return TOKEN_ACTION[classEntry(token) * (KEYWORD_MASK + 1) + id];
}

// The kind of the record of each class whose tokens make one record by
// themselves: an operator, a variable, or a number (a literal, or a named
// number); KIND_FREE for the other classes.
constexpr std::array<EquationKind, CLASS_MASK + 1> SINGLE_RECORD_KIND = [] {
    std::array<EquationKind, CLASS_MASK + 1> kinds{};
    kinds[static_cast<size_t>(raw(CLASS_OPERATOR))] = KIND_OPERATOR;
    kinds[static_cast<size_t>(raw(CLASS_VARIABLE))] = KIND_VARIABLE;
    kinds[static_cast<size_t>(raw(CLASS_LITERAL))] = KIND_NUMBER;
    kinds[static_cast<size_t>(raw(CLASS_CONSTANT))] = KIND_NUMBER;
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

// Operator ids as table entries: every operator id is below 32, and any
// other id a record holds is brought into range by the mask (the entry it
// picks is then not used).
constexpr uint16_t OPERATOR_MASK = 31;
static_assert(raw(OP_ARRAY) <= OPERATOR_MASK && OPERATOR_CAPACITY <= OPERATOR_MASK);

// The operator an id picks out in the tables below.
size_t operatorEntry(int16_t id) { return static_cast<uint16_t>(id) & OPERATOR_MASK; }

// The operator that two operators in a row merge into, by the ids of the
// one before and the one after (entry previous * 32 + current): OP_NONE
// when the two stay apart. One read, in place of a search of
// OPERATOR_MERGES whose outcome follows the source.
constexpr std::array<OperatorId, (OPERATOR_MASK + 1) * (OPERATOR_MASK + 1)> MERGED_OPERATOR = [] {
    std::array<OperatorId, (OPERATOR_MASK + 1) * (OPERATOR_MASK + 1)> merged{};
    merged.fill(OP_NONE);
    for (const OperatorMerge& merge : OPERATOR_MERGES) {
        merged[static_cast<size_t>(raw(merge.previous)) * (OPERATOR_MASK + 1) + static_cast<size_t>(raw(merge.current))] =
            merge.merged;
    }
    return merged;
}();

// The operator that `previous` followed by `current` merge into, OP_NONE
// when the two stay apart.
OperatorId mergedOperator(OperatorId previous, OperatorId current) {
    return MERGED_OPERATOR[operatorEntry(raw(previous)) * (OPERATOR_MASK + 1) + operatorEntry(raw(current))];
}

// The operators without a right operand (call, @array), by operator id:
// one of them ends an operand, so that a sign after it is the binary
// operator. The same shapes as the vocabulary's operator rows, which are
// filled from OPERATORS.
constexpr std::array<bool, OPERATOR_MASK + 1> ENDS_OPERAND = [] {
    std::array<bool, OPERATOR_MASK + 1> ends{};
    for (size_t id = 1; !OPERATORS[id - 1].name.empty(); ++id) {
        ends[id] = OPERATORS[id - 1].operandShape == OperandShape::LEFT_ONLY;
    }
    return ends;
}();

// A list is still open at the end of the tokens. Out of line, so that the
// text of the message is not built in the functions that open lists.
[[noreturn]] void reportUnclosedList() { reportError("Missing a left parenthesis ) ."); }

// "(", token `open`: a group, or the argument or subscript list after a
// name. Group record `group`, which the caller has found to lie in the
// table, is appended to the list of `outer`, the innermost level, and its
// own list opens as the new innermost level with `separator` as the
// operator of its "," (none for a plain group).
void openList(ParseLevel& outer, RecordIndex group, OperatorId separator, TokenNumber open) {
    EquationRecord& g = equation.records[tableIndex(group)];
    g.kind = KIND_SUB_EQUATION;
    g.first = followingRecord(group);
    // A group right after a group follows it in the list like any other
    // element (two operands in a row are then reported).
    appendToLevel(outer, group);
    // Each open list but the root's has its own group record, so the
    // depth stays below MAX_PARSE_LEVELS.
    const int16_t depth = static_cast<int16_t>(parser.parenDepth + 1);
    parser.parenDepth = depth;
    parser.levels[static_cast<size_t>(depth)] = ParseLevel{group, NO_RECORD, separator, true};
    // The tokens end inside the group it opens.
    if (open >= parser.lastToken) reportUnclosedList();
}

// The separator operator of the level's argument or subscript list, put
// in front of the list's first element (which has no predecessor). It
// takes the lowest free record: while parsing, every record up to the last
// one in use is in use, and no record after it has been written since the
// table was cleared.
void insertSeparator(const ParseLevel& level) {
    const RecordIndex separator = followingRecord(lastRecordInUse());
    // The separator is at least 1: the test compares it as rec() does, as
    // an unsigned number, so that it lies in the table after it.
    if (static_cast<uint16_t>(raw(separator)) > static_cast<uint16_t>(raw(LAST_RECORD))) formulaTooComplex();
    equation.highest = std::max(equation.highest, separator);
    equation.lowestFree = separator;
    // The list's group record, and its first element, were filled before
    // the separator: they lie in the table too.
    EquationRecord& list = equation.records[tableIndex(level.parent)];
    const RecordIndex first = list.first;
    EquationRecord& e = equation.records[tableIndex(separator)];
    e.kind = KIND_OPERATOR;
    e.id = raw(level.separator);
    e.prev = NO_RECORD;
    e.next = first;
    e.parent = level.parent;
    list.first = separator;
    equation.records[tableIndex(first)].prev = separator;
    parser.lastSeparator = separator;
}

// The end of the innermost list, `level`, by its ")" or by the end of the
// tokens: its last element, `last`, ends it, and an argument or subscript
// list gets its separator operator in front of its first element. The
// enclosing list becomes the innermost.
void endList(const ParseLevel& level, EquationRecord& last) {
    // The list ends at its own last element (a separator inserted in front
    // of an inner list may hold a higher slot number).
    last.next = NO_RECORD;
    if (level.separator != OP_NONE) insertSeparator(level);
    --parser.parenDepth;
}

// True when the token after the one being read is a "(" of the
// expression. The tokens after the statement's last one read as zero, so
// the next token is read without a test of its own; the two tests are
// taken together as values, without a jump between them.
bool openParenFollows() {
    const StatementToken& next = tokenizer.tokens[tableIndex(nextToken(parser.token))];
    return (parser.token < parser.lastToken) & (next.tokenClass == CLASS_KEYWORD) &
           (next.id == raw(KEYWORD_OPEN_PAREN));
}

// The operator of the "," in the list after an array or function name:
// arysub for an array, pass for a function with parameters, none for a
// function without (which takes no list). Record 0 of the functions, the
// main program's, has no parameters: it stands in for an array, so that
// no array index is read as a function index.
OperatorId namedListSeparator(bool isArray, int16_t id) {
    const FunctionId function{isArray ? int16_t{0} : id};
    const OperatorId callSeparator = functionRecord(function).parameterCount > 0 ? OP_PASS : OP_NONE;
    return isArray ? OP_ARYSUB : callSeparator;
}

// An array or function name: the name record and the operator that applies
// it (@array, call). An array, and a function with parameters, must be
// followed by its list in parentheses, which it opens at once: the "("
// takes the record after the operator's, as it would as a token of its
// own. Returns the token the parse goes on after: the name's, or the "(".
TokenNumber parseNamedList(const StatementToken& token) {
    ParseLevel& level = innermostLevel();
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
    const OperatorId separator = namedListSeparator(isArray, token.id);
    if (separator != OP_NONE && !openParenFollows()) {
        if (isArray) reportError("Expected: array subscripts between parentheses");
        reportError("Syntax error : Parameter list expected after function call.");
    }
    linkRecord(level, equation.top, token.symbolSlot);
    if (separator == OP_NONE) return parser.token;
    const TokenNumber open = nextToken(parser.token);
    parser.token = open;
    // The operator is the last record in use: the separators put in front
    // of lists all lie before the name.
    const RecordIndex group = followingRecord(equation.top);
    equation.top = group;
    if (group > LAST_RECORD) formulaTooComplex();
    equation.highest = std::max(equation.highest, group);
    openList(level, group, separator, open);
    return open;
}

// A "," inside an argument or subscript list: the list's separator operator.
void parseSeparator(const StatementToken& token) {
    ParseLevel& level = innermostLevel();
    EquationRecord& e = rec(equation.top);
    e.kind = KIND_OPERATOR;
    e.id = raw(level.separator);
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

[[noreturn]] void reportIllegalToken(const StatementToken& token) {
    reportError(Diagnostic{tokenText(parser.token) + " : illegal in equations.", token.textPosition});
}

// Every token but "(", ")" and the ones that make one record by
// themselves. Returns the token the parse goes on after: the one read, or
// the last one of the tokens read together with it.
TokenNumber parseStructuralToken(TokenAction action, const StatementToken& token) {
    // Tests in the order of the tokens' frequency rather than a jump
    // through a table, whose target the processor would guess worse.
    if (action == TokenAction::NAMED_LIST) {
        return parseNamedList(token);
    } else if (action == TokenAction::SEPARATOR && innermostLevel().separator != OP_NONE) {
        parseSeparator(token);
    } else if (action == TokenAction::UNKNOWN_SYMBOL) {
        reportUnknownSymbol(parser.token);
    } else {
        reportIllegalToken(token);
    }
    return parser.token;
}

// The innermost list while the parser reads a run of tokens that make one
// record each. As far as the compiler knows, the record stores could
// overwrite parser.levels and the table's counters, so the fields that
// change stay in locals and go back (closeCursor) before anything else
// reads them.
struct LevelCursor {
    ParseLevel* level;      // the innermost level's entry in parser.levels
    RecordIndex previous;   // its last element so far, NO_RECORD while empty
    bool afterOperator;     // the list is empty or its last element is an operator
    RecordIndex inUse;      // the last record in use (lastRecordInUse): the next token takes the one after
};

// The cursor over the innermost level, as the other tokens leave it. The
// level's last element is linked to the record the next token takes, as
// each record of a run is linked to the record after it when it is
// written. A next token that makes no record by itself writes the link
// again, or ends the list.
LevelCursor openCursor() {
    ParseLevel& level = innermostLevel();
    const RecordIndex inUse = lastRecordInUse();
    lastLink(level).next = followingRecord(inUse);
    return LevelCursor{&level, level.previous, level.afterOperator, inUse};
}

// Writes the cursor back to its level, with token t as the token being
// read and `taken` as the highest record that the run has handed out (the
// records of a run only rise).
void closeCursor(const LevelCursor& cursor, TokenNumber t, RecordIndex taken) {
    cursor.level->previous = cursor.previous;
    cursor.level->afterOperator = cursor.afterOperator;
    equation.highest = std::max(equation.highest, taken);
    parser.token = t;
}

// ")", token t, which took record r: ends the cursor's list, which must
// not be empty, and gives r back. Returns the cursor over the enclosing
// list, whose last element is the group just closed. The closed level is
// not written back: nothing reads a level once its list has ended.
LevelCursor closeList(const LevelCursor& cursor, TokenNumber t, RecordIndex r) {
    equation.highest = std::max(equation.highest, r);
    parser.token = t;
    if (parser.parenDepth == 0) reportError("Too many left parentheses: ) .");
    if (cursor.previous == NO_RECORD) reportError("Syntax error : Parentheses enclosing nothing.");
    equation.top = stepIndex(r, -1);
    const ParseLevel& level = *cursor.level;
    const RecordIndex group = level.parent;
    endList(level, rec(cursor.previous));
    // The group is linked to the record the next token takes, as
    // openCursor links a list's last element.
    const RecordIndex inUse = lastRecordInUse();
    rec(group).next = followingRecord(inUse);
    return LevelCursor{&innermostLevel(), group, false, inUse};
}

// A "(" that opens a plain group, token t, which took record r: the group
// goes at the end of the cursor's list, and the cursor moves to the group's
// list. That list is empty: the link of its last element is the stand-in's,
// which nothing reads, so it is not written.
LevelCursor openGroup(const LevelCursor& cursor, TokenNumber t, RecordIndex r) {
    equation.top = r;
    closeCursor(cursor, t, r);
    openList(*cursor.level, r, OP_NONE, t);
    return LevelCursor{&innermostLevel(), NO_RECORD, true, r};
}

// An operator, a variable or a number: record r, the one after the last in
// use, of kind `kind` (SINGLE_RECORD_KIND) and of the token's id, type and
// value (the value of any token but a number is 0), at the end of the
// cursor's list and provisionally followed by the next record. r lies in
// the table; it becomes the last record in use.
void appendSingleRecord(LevelCursor& cursor, RecordIndex r, const StatementToken& token, EquationKind kind) {
    EquationRecord& e = equation.records[tableIndex(r)];
    e.kind = kind;
    e.id = token.id;
    e.typeId = token.typeId;
    e.value = token.value;
    e.symbolSlot = token.symbolSlot;
    e.next = followingRecord(r);
    e.prev = cursor.previous;
    e.parent = cursor.level->parent;
    // Whether the operator needs normaliseOperators follows the source,
    // not a pattern: the flag is raised by a value, without a jump.
    const bool isOperator = kind == KIND_OPERATOR;
    const bool rewritten =
        isOperator & cursor.afterOperator & REWRITTEN_AFTER_OPERATOR[static_cast<size_t>(token.id) & 31];
    equation.signsToNormalise = equation.signsToNormalise | rewritten;
    cursor.previous = r;
    cursor.afterOperator = isOperator;
    cursor.inUse = r;
}

// A first token before the statement's first one reads as no token, which
// is illegal in equations: reported as the loop would, once it has taken
// the first record.
[[noreturn]] void parseTokenBeforeStatement() {
    static_assert(SINGLE_RECORD_KIND[static_cast<size_t>(raw(CLASS_NONE))] == KIND_FREE);
    equation.top = FIRST_RECORD;
    equation.highest = FIRST_RECORD;
    parseStructuralToken(tokenAction(NO_TOKEN), NO_TOKEN);
    // No token of class none has an action of its own.
    reportIllegalToken(NO_TOKEN);
}

}  // namespace

void parseEquation(TokenNumber start, TokenNumber end) {
    const StageScope stageScope(Stage::PARSE);
    clearEquationTable();
    parser.parenDepth = 0;
    parser.token = start;
    parser.lastToken = end != NO_TOKEN_NUMBER ? end : lastToken();
    parser.lastSeparator = ROOT_RECORD;
    parser.levels[0] = ParseLevel{};
    rec(ROOT_RECORD).prev = NO_RECORD;
    rec(ROOT_RECORD).next = NO_RECORD;
    rec(ROOT_RECORD).first = FIRST_RECORD;
    const TokenNumber last = parser.lastToken;
    const TokenNumber statementEnd = lastToken();
    if (start > statementEnd) reportError("Unexpected end of statement");
    if (start < FIRST_TOKEN) parseTokenBeforeStatement();
    // One token a turn, into the innermost list, until the tokens or the
    // statement end. Every token read lies in the statement: the loop
    // stops at its last one.
    const TokenNumber stop = std::min(last, statementEnd);
    LevelCursor cursor = openCursor();
    TokenNumber t = start;
    const StatementToken* token = tokenizer.tokens.data() + tableIndex(start);
    for (;; t = nextToken(t), ++token) {
        const RecordIndex r = followingRecord(cursor.inUse);
        if (r > LAST_RECORD) {
            closeCursor(cursor, t, cursor.inUse);
            equation.top = r;
            formulaTooComplex();
        }
        // The tokens of one record by themselves are most of them: their
        // kind is read first, and the action only for the others.
        const EquationKind kind = SINGLE_RECORD_KIND[classEntry(*token)];
        if (kind != KIND_FREE) {
            appendSingleRecord(cursor, r, *token, kind);
            if (t >= stop) {
                equation.top = r;
                break;
            }
        } else {
            const TokenAction action = tokenAction(*token);
            if (action == TokenAction::CLOSE_LIST) {
                cursor = closeList(cursor, t, r);
            } else if (action == TokenAction::OPEN_LIST) {
                cursor = openGroup(cursor, t, r);
            } else {
                equation.top = r;
                closeCursor(cursor, t, r);
                const TokenNumber resumed = parseStructuralToken(action, *token);
                token += raw(resumed) - raw(t);
                t = resumed;
                cursor = openCursor();
            }
            if (t >= stop) break;
        }
    }
    closeCursor(cursor, t, cursor.inUse);
    // The statement ended before the last token of the expression.
    if (t < last) {
        parser.token = nextToken(t);
        reportError("Unexpected end of statement");
    }
    // The lists still open end, innermost first; then a ")" is missing.
    const bool unclosed = parser.parenDepth > 0;
    while (parser.parenDepth > 0) endList(innermostLevel(), lastLink(innermostLevel()));
    if (unclosed) reportUnclosedList();
    lastLink(parser.levels[0]).next = NO_RECORD;
    // The search for a free record can start after the records in use,
    // and none of them is a candidate for it.
    equation.lowestFree = followingRecord(lastRecordInUse());
    dropCandidatesBelow(equation.lowestFree);
}

namespace {

// The rules of normaliseOperators at record c, whose predecessor p is an
// operator that stands at the start of the list (pp, its own predecessor,
// is NO_RECORD) or after another operator pp that takes a right operand.
// Returns whether the list changed, and sets `resume` to the first record
// whose neighbours changed: p once pp is gone, else c.
bool normaliseAt(RecordIndex c, RecordIndex p, RecordIndex pp, RecordIndex& resume) {
    resume = c;
    const bool ppIsOperator = pp != NO_RECORD;
    const OperatorId pid = operatorOf(p);
    const OperatorId merged = ppIsOperator ? mergedOperator(operatorOf(pp), pid) : OP_NONE;
    auto negateOrNeg = [&](bool countsAsChange) {
        if (isNumberRecord(c)) {
            rec(c).value = static_cast<int32_t>(0u - static_cast<uint32_t>(rec(c).value));
            removeEquationRecord(p);
            return true;
        }
        setOperator(p, OP_NEG);
        return countsAsChange;
    };
    if (pid == OP_SUBTRACT && !ppIsOperator) return negateOrNeg(true);
    if (merged != OP_NONE) {
        // pp goes and p becomes the merged operator.
        removeEquationRecord(pp);
        resume = p;
        setOperator(p, merged);
        return true;
    }
    if ((pid == OP_SUBTRACT || pid == OP_NEG) && ppIsOperator) return negateOrNeg(pid != OP_NEG);
    if (pid == OP_ADD) {
        removeEquationRecord(p);
        return true;
    }
    return false;
}

}  // namespace

// One walk over the list and, as the walk passes each group, over the
// group's own list before the group's successor: a group's list is
// entered from the group and left back to its successor by the group's
// parent link, so that the walk needs neither recursion nor a stack.
// After a change the walk resumes at the first record whose neighbours
// changed (the records before it stay as they were); a group is entered
// only once the walk moves on from it unchanged. The rules of one list
// read and change no other list, and a list walked again is left as it
// is, so the lists come out as one walk of each in any order leaves them.
void normaliseOperators(RecordIndex list) {
    const StageScope stageScope(Stage::PARSE);
    RecordIndex current = list;  // the list being walked
    RecordIndex c = rec(list).first;
    // Whether a rule can apply at c (ruleAt) and whether c follows an
    // operator that takes a right operand (afterTakingOperator), carried
    // from the record before c when the walk steps along a `next` link,
    // whose target's predecessor is the record the walk leaves. Read
    // through the links (fresh) where the walk enters or leaves a group or
    // resumes after a change. Carried as values, the tests of each record's
    // predecessor, which follow the source, take no jump.
    bool fresh = true;
    bool ruleAt = false;
    bool afterTakingOperator = false;
    for (;;) {
        if (c <= ROOT_RECORD) {
            // The end of the current list: the walk goes on after its group.
            if (current == list) return;
            const EquationRecord& group = rec(current);
            c = group.next;
            current = group.parent;
            fresh = true;
            continue;
        }
        // A rule can apply when p is an operator at the start of the list
        // or after an operator that takes a right operand. An operator
        // without a right operand (a call, an array access) ends an operand:
        // a sign after it is the binary operator.
        const EquationRecord& e = rec(c);
        if (fresh) {
            const RecordIndex p = e.prev;
            ruleAt = false;
            afterTakingOperator = p == NO_RECORD;
            if (p > ROOT_RECORD) {
                const EquationRecord& before = rec(p);
                afterTakingOperator = before.kind == KIND_OPERATOR && !ENDS_OPERAND[operatorEntry(before.id)];
                if (before.kind == KIND_OPERATOR) {
                    const RecordIndex pp = before.prev;
                    ruleAt = pp == NO_RECORD || (pp > ROOT_RECORD && rec(pp).kind == KIND_OPERATOR &&
                                                 !ENDS_OPERAND[operatorEntry(rec(pp).id)]);
                }
            }
            fresh = false;
        }
        if (ruleAt) {
            const RecordIndex p = e.prev;
            const RecordIndex pp = rec(p).prev;
            RecordIndex resume = c;
            if (normaliseAt(c, p, pp, resume)) {
                c = resume;
                fresh = true;
                continue;
            }
        }
        if (e.kind == KIND_SUB_EQUATION) {
            current = c;
            c = e.first;
            fresh = true;
        } else {
            // The record after c follows c itself.
            const bool isOperator = e.kind == KIND_OPERATOR;
            ruleAt = isOperator & afterTakingOperator;
            afterTakingOperator = isOperator & !ENDS_OPERAND[operatorEntry(e.id)];
            c = e.next;
        }
    }
}

void traceFormula(RecordIndex list) {
    // The trace shows none of the records of the list: all that is left of
    // it is the line end after the whole formula.
    if (list == ROOT_RECORD) diagnostics.console << '\n';
}

}  // namespace sbc
