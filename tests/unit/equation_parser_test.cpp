/*
 * Parses one statement at a time into linked equation records and compares the lists, written back
 * as text, with the expected form. The fixture declares the names the statements use; parse()
 * loads the statement, builds the records from its first token and renders them from the root.
 * Sign and comparison rewriting is a separate pass that runs on the records parse() leaves.
 */
#include "support.h"

#include "expressions/equation.h"
#include "support/text.h"
#include "symbols/entities.h"
#include "symbols/vocabulary.h"
#include "symtest/symbol_table.h"

namespace sbc {
namespace {

class EquationParserTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        for (const char* name : {"X", "Y", "A", "B", "C", "I"}) declareVariable(name, TYPE_INTEGER);
        function("F", 1);
        function("G", 1);
        function("H", 2);
        function("K", 0);
        // M has one dimension, yet a test gives it two subscripts and expects both in the list:
        // building the list does not depend on the count matching.
        arrayRecord(declareArray("M")).dimensionCountOfArray = 1;
        declareArray("N");
    }

    // The parameter count decides whether an argument list is demanded: K, with 0, stands alone in
    // an expression, while H, with 2, is an error without one.
    void function(const char* name, int16_t parameters) {
        FunctionRecord& f = functionRecord(declareFunction(name));
        f.parameterCount = parameters;
        f.returnType = TYPE_INTEGER;
    }

    // The lists as text, checking on the way that every element links back
    // to its neighbour and names its list as parent.
    std::string render(RecordIndex list) {
        std::string text;
        RecordIndex previous = NO_RECORD;
        int guard = 0;
        for (RecordIndex r = rec(list).first; r != NO_RECORD; r = rec(r).next) {
            // A next link that loops, or leads to the root or below, would never reach the end of
            // the list; the count stops it and the mark makes the comparison fail.
            if (++guard > MAX_EQUATION_RECORDS || r <= ROOT_RECORD) return text + " <broken list>";
            const EquationRecord& e = rec(r);
            if (e.prev != previous) text += " <bad prev>";
            if (e.parent != list) text += " <bad parent>";
            if (!text.empty()) text += ' ';
            switch (e.kind) {
                case KIND_SUB_EQUATION: text += "(" + render(r) + ")"; break;
                case KIND_OPERATOR: text += trimBlanks(symbolName(vocabulary.operators[static_cast<size_t>(e.id)].symbolSlot)); break;
                case KIND_NUMBER: text += std::to_string(e.value); break;
                case KIND_VARIABLE: text += symbolName(variableRecord(VariableId{e.id}).symbolSlot); break;
                case KIND_FUNCTION: text += symbolName(functionRecord(FunctionId{e.id}).symbolSlot); break;
                case KIND_ARRAY: text += symbolName(arrayRecord(ArrayId{e.id}).symbolSlot); break;
                default: text += "?";
            }
            previous = r;
        }
        return text;
    }

    std::string parse(const std::string& text) {
        statement(text);
        parseEquation(FIRST_TOKEN, NO_TOKEN_NUMBER);
        return render(ROOT_RECORD);
    }
};

TEST_F(EquationParserTest, RecordsInSourceOrder) {
    EXPECT_EQ(parse("x = a"), "X = A");
    EXPECT_EQ(rec(ROOT_RECORD).first, RecordIndex{1});
    EXPECT_EQ(rec(RecordIndex{3}).next, NO_RECORD);
    // A group takes its own record before its contents: X, = and the group are 1 to 3, A + B is 4
    // to 6, and * is 7. The group's next therefore skips its contents and goes to 7.
    EXPECT_EQ(parse("x = (a + b) * c"), "X = (A + B) * C");
    EXPECT_EQ(rec(RecordIndex{3}).kind, KIND_SUB_EQUATION);
    EXPECT_EQ(rec(RecordIndex{3}).first, RecordIndex{4});
    EXPECT_EQ(rec(RecordIndex{3}).next, RecordIndex{7});
    EXPECT_EQ(rec(RecordIndex{7}).prev, RecordIndex{3});
}

TEST_F(EquationParserTest, ArgumentAndSubscriptLists) {
    // A call becomes the name, the call operator and a group in which pass stands before each
    // argument; arrays use @array and arysub in the same way. K has no parameters and gets no
    // group.
    EXPECT_EQ(parse("y = h(a, b)"), "Y = H call (pass A pass B)");
    EXPECT_EQ(parse("y = f(a) * (b + c)"), "Y = F call (pass A) * (B + C)");
    EXPECT_EQ(parse("y = h((a + b) * 2, c)"), "Y = H call (pass (A + B) * 2 pass C)");
    EXPECT_EQ(parse("y = k + 1"), "Y = K call + 1");
    EXPECT_EQ(parse("y = m(i, 2)"), "Y = M @array (arysub I arysub 2)");
}

// A ")" right after an inner argument or subscript list, and the end of the
// expression right after one, end each list at its own last element.
TEST_F(EquationParserTest, ListsEndingRightAfterAnInnerList) {
    EXPECT_EQ(parse("y = f(g(x))"), "Y = F call (pass G call (pass X))");
    EXPECT_EQ(parse("y = (f(x))"), "Y = (F call (pass X))");
    EXPECT_EQ(parse("y = m(n(i))"), "Y = M @array (arysub N @array (arysub I))");
    EXPECT_EQ(parse("y = f(g(x)) + 1"), "Y = F call (pass G call (pass X)) + 1");
    EXPECT_EQ(parse("y = h(f(a), g(b))"), "Y = H call (pass F call (pass A) pass G call (pass B))");
}

TEST_F(EquationParserTest, SignsAndComparisonsAreNormalised) {
    // The pass changes the records in place, so rendering again also checks the links around
    // elements that were removed or merged.
    auto normalised = [&](const std::string& text) {
        parse(text);
        normaliseOperators(ROOT_RECORD);
        return render(ROOT_RECORD);
    };
    EXPECT_EQ(normalised("y = -5"), "Y = -5");
    // Two minus signs make a plus, and a sign after + or - merges into that operator. After * a
    // minus has nothing to merge with: it becomes NEG before a variable, or goes into the value of
    // a number.
    EXPECT_EQ(normalised("y = a - -b"), "Y = A + B");
    EXPECT_EQ(normalised("y = a + -b"), "Y = A - B");
    EXPECT_EQ(normalised("y = a * -b"), "Y = A * NEG B");
    EXPECT_EQ(normalised("y = a * -5"), "Y = A * -5");
    EXPECT_EQ(normalised("y = - -a"), "Y = A");
    EXPECT_EQ(normalised("y = +a"), "Y = A");
    EXPECT_EQ(normalised("y = (-a)"), "Y = (NEG A)");
    EXPECT_EQ(normalised("y = a > = b"), "Y = A _=>_ B");
    EXPECT_EQ(normalised("y = a <= b"), "Y = A _<=_ B");
    EXPECT_EQ(normalised("y = a <> b"), "Y = A _<>_ B");
    EXPECT_EQ(normalised("y = a = < b"), "Y = A = < B");
}

TEST_F(EquationParserTest, RecordCapacity) {
    // The ")" takes no record: 2 + 48 * 2 + 2 = 100 records.
    std::string hundred = "(x)";
    for (int i = 0; i < 48; ++i) hundred += " + 1";
    hundred += " + a";
    // Exactly 100 records must still fit, with the last one in use; one more operator and number
    // must fail.
    EXPECT_NO_THROW(parse(hundred));
    EXPECT_EQ(equation.top, LAST_RECORD);
    EXPECT_THROW(parse(hundred + " + 1"), FatalError);
    EXPECT_NE(consoleText.find("Formula too complex.\n"), std::string::npos);
}

// The errors of the lists: a list that the tokens leave open gets its
// separator before the missing ")" is reported, so that a full table reports
// the lack of a record first.
TEST_F(EquationParserTest, ListErrors) {
    std::string full = "y = f(1";  // f's argument list ends at record 100
    for (int i = 0; i < 47; ++i) full += " + 1";
    // Y, =, F, call, the group and the first 1 are 6 records, and 47 pairs bring them to 100, so
    // the closing pass finds no room. With one pair fewer there are 98, pass fits as the 99th, and
    // the missing parenthesis is reported instead.
    const std::string roomForSeparator = full.substr(0, full.size() - 4);
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"y = (a", "Missing a left parenthesis ) ."},
        {"y = f(g(x", "Missing a left parenthesis ) ."},
        {"y = m(f(a), (b", "Missing a left parenthesis ) ."},
        {"y = f(", "Missing a left parenthesis ) ."},
        {"y = a)", "Too many left parentheses: ) ."},
        {"y = (a))", "Too many left parentheses: ) ."},
        {"y = f(()", "Syntax error : Parentheses enclosing nothing."},
        {"y = m + 1", "Expected: array subscripts between parentheses"},
        {"y = h", "Syntax error : Parameter list expected after function call."},
        {"y = a, b", ", : illegal in equations."},
        {full, "Formula too complex."},
        {roomForSeparator, "Missing a left parenthesis ) ."},
    };
    for (const auto& c : cases) {
        // Without this, a message left by an earlier case could satisfy the search below.
        consoleText.clear();
        EXPECT_THROW(parse(c.text), FatalError) << c.text;
        EXPECT_NE(consoleText.find(std::string(c.message) + "\n"), std::string::npos) << c.text << "\n" << consoleText;
    }
}

}  // namespace
}  // namespace sbc
