// The compiler's entry: sets up every table, compiles a source file (tst.bas
// when the command line names none) into an output file and hands the output
// to the command l.
#pragma once

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "driver/command_line.h"
#include "error/diagnostics.h"

namespace sbc {

// Steps 1 to 3 of a run: every table empty, the symbol table sized, the
// vocabulary loaded. Can be called any number of times in one process.
void setupCompilation();

// The output name that stands for standard output.
inline constexpr std::string_view STANDARD_OUTPUT = "-";

// Compiles one source file into one output file (STANDARD_OUTPUT: standard
// output); messages name the source `shownName`. Throws FatalError after a
// fatal error has been reported, also when a file cannot be opened, read or
// written (the output written so far is kept), and std::bad_alloc when
// memory runs out.
void compileFile(const std::string& sourceName, const std::string& outputName, const std::string& shownName);
// compileFile on files already open: `source` is read as the file
// `sourceName` and `output` written as `outputName`; the compiler owns and
// closes both.
void compileStreams(std::FILE* source, const std::string& sourceName, std::FILE* output,
                    const std::string& outputName, const std::string& shownName);

void writeProgramHead();
void writeProgramTail();

// Runs `run`, which returns an exit status, and gives the status the run
// ends with: its own, or 1 after a fatal error (already reported) or when
// memory ran out anywhere, which is reported here as "Out of memory.".
template <typename Run>
int exitStatusOf(Run&& run) {
    try {
        return run();
    } catch (const FatalError&) {
        return 1;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}

// The whole run that the command line asks for. Returns the exit status:
// 0 compiled (or help and version shown), 1 a fatal error, a file that
// could not be read or written, or memory that ran out, 2 a wrong command
// line.
int runCompiler(const CommandLine& commandLine);

}  // namespace sbc
