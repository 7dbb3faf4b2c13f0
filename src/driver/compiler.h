// The compiler's entry: sets up every table, compiles "tst.bas" into
// "tst.asm" and hands the output to the command l.
#pragma once

#include <string>

namespace sbc {

// Steps 1 to 3 of a run: every table empty, the symbol table sized, the
// vocabulary loaded. Can be called any number of times in one process.
void setupCompilation();

// Compiles one source file into one output file. Throws FatalError after a
// fatal error has been reported, also when a file cannot be opened, read or
// written (the output written so far is kept).
void compileFile(const std::string& sourceName, const std::string& outputName);

void writeProgramHead();
void writeProgramTail();

// The whole run in the current folder; returns the exit status.
int runCompiler();

}  // namespace sbc
