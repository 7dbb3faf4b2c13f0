// Memory running out anywhere in a run: for each allocation a compilation
// makes, the run is repeated with that allocation and every later one
// failing. Each such run must end with "Out of memory." as its last console
// line and status 1, keep what it had written (a beginning of the complete
// output), and not run the command l; nothing may crash or abort.
//
// Each run is a process of its own going through the compiler's entry in a
// scratch folder, with a stand-in l on PATH that leaves a file behind when
// it runs; a run killed by a signal shows as a status above 128.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver/compiler.h"

namespace {

// Allocations made so far by the run under test, and the number of the first
// one that fails (0: none fails).
long allocationCount = 0;
long firstFailing = 0;

}  // namespace

void* operator new(std::size_t size) {
    ++allocationCount;
    if (firstFailing != 0 && allocationCount >= firstFailing) throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

// Programs that take the compiler through its main paths: declarations,
// constants, expressions and conditions, structures, a warning, continued
// and separated lines, remarks, and one that ends in an error.
const char* const PROGRAMS[] = {
    ("REM Shelf stock for the store room\n"
     "CONST SHELVES = 4, BOXES = SHELVES * 6\n"
     "CONST PRICE = 8, FEE = PRICE / 2 + 1\n"
     "DIM Count AS INTEGER, Total AS INTEGER, Full AS INTEGER\n"
     "DIM Stock(1 TO SHELVES, 1 TO BOXES) AS BYTE   ' one byte per box\n"
     "Count = BOXES - 2 : Total = Count * PRICE + FEE\n"
     "Full = Count >= BOXES\n"),

    ("DIM A AS INTEGER, B AS INTEGER, C AS BYTE\n"
     "IF A < 3 AND B <> 7 THEN\n"
     "  A = A * 0\n"
     "ELSEIF NOT C THEN\n"
     "  DO WHILE A <= 10\n"
     "    A = A + (B MOD 3) _\n"
     "      - 1\n"
     "    IF A = 5 THEN\n"
     "      EXIT DO\n"
     "    END IF\n"
     "  LOOP\n"
     "ELSE\n"
     "  B = B XOR &HFF OR A / 4\n"
     "END IF\n"),

    ("DIM X AS INTEGER\n"
     "X = 1 : Y = \"IT'S\" ' Y is not declared\n"),
};

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

struct RunResult {
    int status = 0;
    long allocations = 0;
    std::string console;
    std::string output;
    bool ranL = false;
};

// One run of the compiler's entry on tst.bas in a process of its own, as a
// real run would be, with standard output caught in console.txt.
RunResult runOnce(long failingFrom) {
    std::remove("tst.asm");
    std::remove("l.ran");
    std::cout.flush();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int consoleFile = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(consoleFile, STDOUT_FILENO);
        close(consoleFile);
        allocationCount = 0;
        firstFailing = failingFrom;
        const int status = sbc::runCompiler(sbc::CommandLine{});
        firstFailing = 0;
        std::cout.flush();
        std::FILE* count = std::fopen("count.txt", "w");
        std::fprintf(count, "%ld\n", allocationCount);
        std::fclose(count);
        _exit(status);
    }
    RunResult result;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.allocations = std::atol(fileText("count.txt").c_str());
    result.console = fileText("console.txt");
    result.output = fileText("tst.asm");
    result.ranL = access("l.ran", F_OK) == 0;
    return result;
}

int failures = 0;

void fail(size_t program, long failingFrom, const std::string& what) {
    std::cerr << "program " << program + 1 << ", allocation " << failingFrom << " failing: " << what << '\n';
    ++failures;
}

}  // namespace

// Arguments: further programs to run, as files (the bundled example).
int main(int argc, char** argv) {
    std::vector<std::string> programs(std::begin(PROGRAMS), std::end(PROGRAMS));
    for (int i = 1; i < argc; ++i) {
        programs.push_back(fileText(argv[i]));
        if (programs.back().empty()) {
            std::cerr << "cannot read " << argv[i] << '\n';
            return 2;
        }
    }
    char folderTemplate[] = "/tmp/sbc-allocation-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (folder == nullptr || chdir(folder) != 0) {
        std::perror("scratch folder");
        return 2;
    }
    writeFile("l", "#!/bin/sh\ntouch l.ran\n");
    chmod("l", 0755);
    const std::string path = std::string(folder) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);

    long runs = 0;
    for (size_t p = 0; p < programs.size(); ++p) {
        writeFile("tst.bas", programs[p]);
        const RunResult whole = runOnce(0);
        if (whole.ranL != (whole.status == 0)) fail(p, 0, "l ran, or did not, against the status");
        for (long n = 1; n <= whole.allocations; ++n) {
            const RunResult run = runOnce(n);
            ++runs;
            if (run.status != 1) fail(p, n, "status " + std::to_string(run.status));
            const std::string last = "Out of memory.\n";
            if (run.console.size() < last.size() || run.console.compare(run.console.size() - last.size(), last.size(), last) != 0)
                fail(p, n, "console does not end with Out of memory.: " + run.console);
            if (whole.output.compare(0, run.output.size(), run.output) != 0)
                fail(p, n, "the output kept is not the beginning of the whole output");
            if (run.ranL) fail(p, n, "l was run");
        }
        // Once no allocation of the run fails, the run is the whole one again.
        const RunResult after = runOnce(whole.allocations + 1);
        if (after.status != whole.status || after.output != whole.output || after.console != whole.console)
            fail(p, whole.allocations + 1, "a run with no failing allocation differs from the whole run");
    }
    std::cout << runs << " runs with failing allocations, " << failures << " failures\n";
    std::string cleanup = std::string("rm -rf ") + folder;
    if (std::system(cleanup.c_str()) != 0) std::cerr << "could not remove " << folder << '\n';
    return failures == 0 ? 0 : 1;
}
