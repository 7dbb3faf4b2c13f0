// Compilations run one after another in one process, a failing one among
// them, each give exactly what a run of the compiler on its own gives: no
// state of one compilation reaches the next.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "output/output.h"
#include "driver/compiler.h"
#include "error/diagnostics.h"

extern char** environ;

namespace sbc {
namespace {

// A program with every kind of declaration, structure and operand, and a
// warning.
constexpr const char* PROGRAM_A = R"(DIM B AS BYTE, X AS INTEGER, L AS LONG, V(1 TO 4, -2 TO 2) AS INTEGER
CONST N = 3, M = N * 2
FUNCTION F(P AS INTEGER, Q AS BYTE) AS INTEGER
DIM W(0 TO 3) AS INTEGER, K AS INTEGER
FOR K = 0 TO 3
W(K) = P * K + M
NEXT K
B = Q
RETURN W(N) + X
END FUNCTION
SUB S(A AS INTEGER)
SELECT CASE A + X
CASE IS > M AND X
X = A * 0
STAY
CASE 1
X = F(X, 7) / 65536
CASE ELSE
EXIT SELECT
END SELECT
END SUB
FOR X = 1 TO 4 STEP N - 2
V(X, X - 3) = (X + V(X, 0)) * (X - V(5 - X, 1)) + (X * (X + (X * (X + (X * X)))))
IF V(X, 0) > 2 THEN
S(F(X, B))
ELSEIF X = 2 THEN
DO WHILE X < 0: LOOP
END IF
L = L + L
NEXT X
)";

// Another program: a procedure's temporaries, nested loops and SELECT.
constexpr const char* PROGRAM_B = R"(DIM I AS INTEGER, J AS INTEGER, T AS INTEGER
T = I > J
FUNCTION G(A AS INTEGER) AS INTEGER
RETURN (A + 1) * (A + 2) * (A + 3) * (A + 4) * (A + 5) * (A + 6)
END FUNCTION
FOR I = 1 TO 3
FOR J = I TO 1 STEP -1
SELECT CASE G(J) - I
CASE 0
T = T + 1
END SELECT
NEXT J
NEXT I
)";

// A program that stops deep inside: in a procedure, in open structures, in
// the middle of an element's access, after global data and long statements.
constexpr const char* PROGRAM_FAILING = R"(DIM Z(1 TO 100) AS INTEGER, Y AS INTEGER, H AS INTEGER
SUB P
END SUB
FUNCTION E(A AS INTEGER) AS INTEGER
DIM U(1 TO 8) AS INTEGER
SELECT CASE A
CASE 1
FOR H = 1 TO 2
Y = Z(U(A) + Z(A + U(H + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14)) + P)
)";

// A program that stops in the comparison that is its condition.
constexpr const char* PROGRAM_FAILING_CONDITION = R"(DIM X AS INTEGER
IF X > 100000 THEN
)";

// A program whose first statement is refused before it is complete: the
// message shows the statement before it, of which there is none.
constexpr const char* PROGRAM_ODD_QUOTES = R"(X = "A
)";

// A program whose data all but fills the data group.
constexpr const char* PROGRAM_LARGE_DATA = R"(DIM A(1 TO 16383) AS INTEGER, B(1 TO 15850) AS INTEGER
A(1) = 1
)";

struct Result {
    std::string output;   // the assembly text
    std::string console;  // what the console shows
    int status;           // the exit status
    bool operator==(const Result&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Result& r) {
    return out << "status " << r.status << "\n--- console\n" << r.console << "--- output\n" << r.output;
}

// A compilation in this process, after the ones before it. Like any
// caller, it sets only what differs from a fresh compilation's defaults.
Result compileHere(const std::string& source, bool runnable, bool gnu) {
    std::FILE* in = fmemopen(const_cast<char*>(source.data()), source.size(), "rb");
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    std::string console;
    const int status = exitStatusOf([&] {
        setupCompilation();
        if (runnable) writer.mode = OUTPUT_RUNNABLE;
        if (gnu) diagnostics.style = DiagnosticStyle::GNU;
        diagnostics.console = Console(console);
        compileStreams(in, "tst.bas", out, "tst.asm", "tst.bas");
        return 0;
    });
    diagnostics.console = Console();
    Result result{std::string(text, size), console, status};
    std::free(text);
    return result;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same compilation by the compiler on its own, in a process of its own.
Result compileAlone(const std::string& source, bool runnable, bool gnu) {
    char folder[] = "/tmp/sbc-repeat-XXXXXX";
    if (mkdtemp(folder) == nullptr) ADD_FAILURE() << "no scratch folder";
    const std::string dir = folder;
    std::ofstream(dir + "/tst.bas", std::ios::binary) << source;
    const std::string command = std::string("cd ") + dir + " && " + SBC_EXECUTABLE + (runnable ? " --runnable" : "") +
                                (gnu ? " --diagnostics=gnu" : "") +
                                " -c tst.bas > console.txt 2>&1 < /dev/null";
    const int raw = std::system(command.c_str());
    Result result{readFile(dir + "/tst.asm"), readFile(dir + "/console.txt"), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
    std::system((std::string("rm -rf ") + dir).c_str());
    return result;
}

TEST(RepeatTest, EachCompilationIsAsIfAlone) {
    struct Run {
        const char* source;
        bool runnable;
        bool gnu;
        int status;  // what the program gives on its own
    };
    std::vector<Run> runs = {
        {PROGRAM_A, false, false, 0},       {PROGRAM_B, true, false, 0},
        {PROGRAM_FAILING, true, true, 1},   {PROGRAM_A, false, false, 0},
        {PROGRAM_ODD_QUOTES, false, false, 1}, {PROGRAM_FAILING_CONDITION, false, false, 1},
        {PROGRAM_B, true, false, 0},        {PROGRAM_LARGE_DATA, false, false, 0},
        {PROGRAM_A, true, false, 0},        {PROGRAM_ODD_QUOTES, false, false, 1},
    };
    // Element accesses left open by failing runs would pile up until a later
    // program had no room for one.
    for (int k = 0; k < 40; ++k) runs.push_back({PROGRAM_FAILING, false, false, 1});
    runs.push_back({PROGRAM_A, false, false, 0});
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        const Result here = compileHere(run.source, run.runnable, run.gnu);
        EXPECT_EQ(here.status, run.status) << "run " << i + 1;
        // A run of the compiler on its own is the same for the same program.
        if (i > 0 && std::string_view(run.source) == runs[i - 1].source && run.runnable == runs[i - 1].runnable) continue;
        EXPECT_EQ(here, compileAlone(run.source, run.runnable, run.gnu)) << "run " << i + 1;
    }
}

}  // namespace
}  // namespace sbc
