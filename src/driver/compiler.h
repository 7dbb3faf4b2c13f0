// The compiler's entry: sets up every table, compiles "tst.bas" into
// "tst.asm" and hands the output to the command l.
#pragma once

#include <cstdio>
#include <new>
#include <string>

#include "error/diagnostics.h"

namespace sbc {

// Steps 1 to 3 of a run: every table empty, the symbol table sized, the
// vocabulary loaded. Can be called any number of times in one process.
void setupCompilation();

// Compiles one source file into one output file. Throws FatalError after a
// fatal error has been reported, also when a file cannot be opened, read or
// written (the output written so far is kept), and std::bad_alloc when
// memory runs out.
void compileFile(const std::string& sourceName, const std::string& outputName);
// compileFile on files already open, `source` read as `sourceName` and
// `output` written as `outputName`; the compiler owns and closes both.
void compileStreams(std::FILE* source, const std::string& sourceName, std::FILE* output,
                    const std::string& outputName);

void writeProgramHead();
void writeProgramTail();

// Runs one compilation and gives the exit status it ends with: 0 when
// `compilation` returns, 1 after a fatal error (already reported) or when
// memory ran out anywhere, which is reported here.
template <typename Compilation>
int exitStatusOf(Compilation&& compilation) {
    try {
        compilation();
        return 0;
    } catch (const FatalError&) {
        return 1;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}

// The whole run in the current folder; returns the exit status.
int runCompiler();

}  // namespace sbc
