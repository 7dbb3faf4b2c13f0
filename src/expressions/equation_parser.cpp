#include <ostream>
#include <string>

#include "codegen/dispatch.h"
#include "symbols/vocabulary.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/operands.h"
#include "lexer/tokenizer.h"
#include "symbols/entities.h"
#include "symtest/symbol_table.h"

namespace sbc {

std::array<EquationRecord, MAX_EQUATION_RECORDS + 1> equationRecords{};
int16_t recordTop = 0;
int16_t parenDepth = 0;
int16_t parserToken = 0;
int16_t lastToken = 0;
int16_t pendingInsert = 0;
int16_t separatorOperator = 0;

bool separatorListFollows = false;

namespace {

[[noreturn]] void formulaTooComplex() { reportError("Formula too complex."); }

void nextRecord() {
    if (pendingInsert != 0) {
        recordTop = static_cast<int16_t>(pendingInsert + 1);
        pendingInsert = 0;
    } else {
        ++recordTop;
    }
    if (recordTop > MAX_EQUATION_RECORDS) formulaTooComplex();
}

}  // namespace

EquationRecord& rec(int32_t index) {
    if (index < 0 || index > MAX_EQUATION_RECORDS) reportInternalError(4321);
    return equationRecords[static_cast<size_t>(index)];
}

bool isNumberRecord(int32_t index) {
    int16_t k = rec(index).kind;
    return k == KIND_NUMBER || k == KIND_CONSTANT;
}

bool isMemoryRecord(int32_t index) {
    int16_t k = rec(index).kind;
    return k == KIND_VARIABLE || k == KIND_TEMPORARY;
}

bool isRegisterRecord(int32_t index) { return rec(index).kind == KIND_REGISTER; }

bool isValueRecord(int32_t index) { return isMemoryRecord(index) || isRegisterRecord(index); }

void parseEquation(int16_t start, int16_t end, int16_t parent) {
    if (parent == 0) {
        equationRecords.fill(EquationRecord{});
        recordTop = 0;
        pendingInsert = 0;
        rec(0).prev = -1;
        rec(0).next = -1;
        parserToken = static_cast<int16_t>(start - 1);
        lastToken = end != 0 ? end : tokenCount;
        parenDepth = 0;
        separatorOperator = 0;
        separatorListFollows = false;
    }
    const int16_t savedSeparator = separatorOperator;
    int16_t previous = -1;
    rec(parent).first = static_cast<int16_t>(recordTop + 1);

    // The common tail for the record just filled: link it into this level.
    auto linkRecord = [&](int16_t r, int16_t slot) {
        if (previous > 0 && rec(previous).kind == KIND_SUB_EQUATION) rec(previous).next = r;
        EquationRecord& e = rec(r);
        e.symbolSlot = slot;
        e.next = static_cast<int16_t>(r + 1);
        e.prev = previous;
        e.parent = parent;
        previous = r;
    };

    for (;;) {
        // The tokens ran out inside a group that was never closed.
        if (parent != 0 && parserToken >= lastToken) reportError("Missing a left parenthesis ) .");
        ++parserToken;
        if (parserToken > tokenCount) reportError("Unexpected end of statement");
        nextRecord();
        const StatementToken& token = tokenAt(parserToken);
        const bool listFollows = separatorListFollows;
        separatorListFollows = false;

        if (token.tokenClass == CLASS_KEYWORD && token.id == KEYWORD_OPEN_PAREN) {
            ++parenDepth;
            const int16_t group = recordTop;
            EquationRecord& g = rec(group);
            g.kind = KIND_SUB_EQUATION;
            g.first = static_cast<int16_t>(group + 1);
            g.prev = previous;
            g.parent = parent;
            // A group right after a group follows it in the list like any
            // other element (two operands in a row are then reported).
            if (previous > 0 && rec(previous).kind == KIND_SUB_EQUATION) rec(previous).next = group;
            previous = group;
            const int16_t levelSeparator = listFollows ? separatorOperator : 0;
            separatorOperator = levelSeparator;
            parseEquation(recordTop, 0, group);
            if (levelSeparator != 0) {
                EquationRecord separator;
                separator.kind = KIND_OPERATOR;
                separator.id = levelSeparator;
                pendingInsert = placeEquationRecord(separator, PLACE_BEFORE, rec(group).first);
            }
            separatorOperator = savedSeparator;
        } else if (token.tokenClass == CLASS_KEYWORD && token.id == KEYWORD_CLOSE_PAREN) {
            --parenDepth;
            if (parenDepth < 0) reportError("Too many left parentheses: ) .");
            if (rec(rec(parent).first).kind == KIND_FREE) {
                reportError("Syntax error : Parentheses enclosing nothing.");
            }
            --recordTop;
            rec(parent).next = -1;
            // The list ends at its own last element (a separator inserted in
            // front of an inner list may hold a higher slot number).
            if (previous > 0) rec(previous).next = -1;
            break;
        } else if (token.tokenClass == CLASS_OPERATOR || token.tokenClass == CLASS_VARIABLE) {
            EquationRecord& e = rec(recordTop);
            e.kind = token.tokenClass == CLASS_OPERATOR ? KIND_OPERATOR : KIND_VARIABLE;
            e.id = token.id;
            e.typeId = token.typeId;
            linkRecord(recordTop, token.symbolSlot);
        } else if (token.tokenClass == CLASS_ARRAY || token.tokenClass == CLASS_FUNCTION) {
            const bool isArray = token.tokenClass == CLASS_ARRAY;
            const int16_t name = recordTop;
            EquationRecord& n = rec(name);
            n.kind = isArray ? KIND_ARRAY : KIND_FUNCTION;
            n.id = token.id;
            n.typeId = token.typeId;
            if (previous > 0 && rec(previous).kind == KIND_SUB_EQUATION) rec(previous).next = name;
            n.prev = previous;
            n.parent = parent;
            n.next = static_cast<int16_t>(name + 1);
            previous = name;
            nextRecord();
            EquationRecord& op = rec(recordTop);
            op.kind = KIND_OPERATOR;
            op.id = isArray ? OP_ARRAY : OP_CALL;
            const bool parenFollows = parserToken < lastToken && isKeywordToken(parserToken + 1, KEYWORD_OPEN_PAREN);
            if (isArray) {
                if (!parenFollows) reportError("Expected: array subscripts between parentheses");
                separatorOperator = OP_ARYSUB;
                separatorListFollows = true;
            } else if (functionTable[static_cast<size_t>(token.id)].parameterCount > 0) {
                if (!parenFollows) reportError("Syntax error : Parameter list expected after function call.");
                separatorOperator = OP_PASS;
                separatorListFollows = true;
            }
            EquationRecord& o = rec(recordTop);
            o.symbolSlot = token.symbolSlot;
            o.next = static_cast<int16_t>(recordTop + 1);
            o.prev = previous;
            o.parent = parent;
            previous = recordTop;
        } else if (token.tokenClass == CLASS_LITERAL || token.tokenClass == CLASS_CONSTANT) {
            EquationRecord& e = rec(recordTop);
            e.kind = KIND_NUMBER;
            e.id = token.id;
            e.typeId = token.typeId;
            e.value = token.value;
            linkRecord(recordTop, token.symbolSlot);
        } else if (token.tokenClass == CLASS_KEYWORD && token.id == KEYWORD_COMMA && separatorOperator != 0) {
            EquationRecord& e = rec(recordTop);
            e.kind = KIND_OPERATOR;
            e.id = separatorOperator;
            e.typeId = 0;
            linkRecord(recordTop, token.symbolSlot);
        } else if (token.tokenClass == CLASS_UNKNOWN) {
            reportError(tokenText(parserToken) + " : unknown symbol");
        } else {
            reportError(tokenText(parserToken) + " : illegal in equations.");
        }
        if (parserToken >= lastToken) break;
    }
    if (parent == 0 && parenDepth > 0) reportError("Missing a left parenthesis ) .");
    if (previous > 0) rec(previous).next = -1;
    separatorOperator = savedSeparator;
}

int16_t allocateEquationRecord() {
    for (int16_t i = 1; i <= MAX_EQUATION_RECORDS; ++i) {
        if (rec(i).kind == KIND_FREE) return i;
    }
    formulaTooComplex();
}

int16_t placeEquationRecord(const EquationRecord& content, int16_t mode, int16_t anchor) {
    EquationRecord& a = rec(anchor);
    if (mode == PLACE_REPLACE) {
        EquationRecord copy = content;
        copy.first = a.first;
        copy.parent = a.parent;
        copy.prev = a.prev;
        copy.next = a.next;
        a = copy;
        return 0;
    }
    const int16_t n = allocateEquationRecord();
    EquationRecord& r = rec(n);
    r = content;
    if (mode == PLACE_BEFORE) {
        if (a.prev == -1) {
            rec(a.parent).first = n;
        } else {
            rec(a.prev).next = n;
        }
        r.prev = a.prev;
        r.next = anchor;
        r.parent = a.parent;
        a.prev = n;
    } else {
        if (a.next != -1) rec(a.next).prev = n;
        r.next = a.next;
        r.prev = anchor;
        r.parent = a.parent;
        a.next = n;
    }
    return n;
}

void resetEquation() {
    equationRecords.fill(EquationRecord{});
    rec(0).first = 1;
    rec(0).prev = -1;
    rec(0).next = -1;
    rec(1).prev = -1;
    rec(1).next = -1;
}

void swapEquationRecords(int16_t a, int16_t b) {
    EquationRecord& ra = rec(a);
    EquationRecord& rb = rec(b);
    if (ra.kind == KIND_REGISTER) setRegisterOwner(ra.id, b);
    if (rb.kind == KIND_REGISTER) setRegisterOwner(rb.id, a);
    EquationRecord saved = ra;
    ra = rb;
    rb = saved;
    std::swap(ra.prev, rb.prev);
    std::swap(ra.next, rb.next);
    std::swap(ra.parent, rb.parent);
}

bool sameValueType(int16_t a, int16_t b) { return rec(a).typeId == rec(b).typeId; }

bool isVariableRecord(int16_t r) { return r >= 0 && rec(r).kind == KIND_VARIABLE; }

void normaliseOperators(int16_t list) {
    int16_t c = rec(list).first;
    while (c > 0) {
        bool changed = false;
        const int16_t p = rec(c).prev;
        if (p > 0 && rec(p).kind == KIND_OPERATOR) {
            const int16_t pp = rec(p).prev;
            const bool ppIsOperator = pp > 0 && rec(pp).kind == KIND_OPERATOR;
            const int16_t pid = rec(p).id;
            const int16_t ppid = ppIsOperator ? rec(pp).id : 0;
            auto negateOrNeg = [&](bool countsAsChange) {
                if (isNumberRecord(c)) {
                    rec(c).value = static_cast<int32_t>(0u - static_cast<uint32_t>(rec(c).value));
                    removeEquationRecord(p);
                    changed = true;
                } else {
                    rec(p).id = OP_NEG;
                    changed = countsAsChange;
                }
            };
            if (pid == OP_SUBTRACT && pp == -1) {
                negateOrNeg(true);
            } else if ((pid == OP_SUBTRACT || pid == OP_NEG) && ppIsOperator && ppid == OP_ADD) {
                removeEquationRecord(pp);
                changed = true;
            } else if ((pid == OP_SUBTRACT || pid == OP_NEG) && ppIsOperator &&
                       (ppid == OP_SUBTRACT || ppid == OP_NEG)) {
                removeEquationRecord(pp);
                rec(p).id = OP_ADD;
                changed = true;
            } else if ((pid == OP_SUBTRACT || pid == OP_NEG) && ppIsOperator) {
                negateOrNeg(pid != OP_NEG);
            } else if (pid == OP_ADD && (pp == -1 || ppIsOperator)) {
                removeEquationRecord(p);
                changed = true;
            } else if (pid == OP_EQUAL && ppIsOperator && ppid == OP_GREATER) {
                removeEquationRecord(pp);
                rec(p).id = OP_GREATER_EQUAL;
                changed = true;
            } else if (pid == OP_EQUAL && ppIsOperator && ppid == OP_LESS) {
                removeEquationRecord(pp);
                rec(p).id = OP_LESS_EQUAL;
                changed = true;
            } else if (pid == OP_GREATER && ppIsOperator && ppid == OP_LESS) {
                removeEquationRecord(pp);
                rec(p).id = OP_NOT_EQUAL;
                changed = true;
            }
        }
        if (rec(c).kind == KIND_SUB_EQUATION) normaliseOperators(c);
        c = changed ? rec(list).first : rec(c).next;
    }
}

void traceFormula(int16_t list) {
    for (int16_t r = rec(list).first; r > 0; r = rec(r).next) {
    }
    if (list == 0) *console << '\n';
}

void resetEquationState() {
    equationRecords.fill(EquationRecord{});
    recordTop = parenDepth = parserToken = lastToken = pendingInsert = separatorOperator = 0;
    separatorListFollows = false;
}

}  // namespace sbc
