#include "driver/compiler.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "codegen/output.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/equation_compiler.h"
#include "expressions/operands.h"
#include "lexer/cursor.h"
#include "lexer/reader.h"
#include "lexer/tokenizer.h"
#include "statements/statement_loop.h"
#include "support/text.h"
#include "symbols/entities.h"
#include "symbols/vocabulary.h"
#include "symtest/symbol_table.h"

extern char** environ;

namespace sbc {

namespace {

// Starts "l tst.asm" directly, found on PATH, and waits for it. Its status
// is of no concern to the compiler, nor is a failure to start it.
void runExternalCommand(const std::string& outputName) {
    std::cout.flush();
    std::string command = "l";
    std::string argument = outputName;
    char* argv[] = {command.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "l", nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

void setupCompilation() {
    // Files still open from an interrupted compilation are closed first.
    closeSource();
    closeOutput(false);
    diagnostics = {};
    reader = {};
    writer = {};
    tokenizer = {};
    cursor = {};
    symbolTable = {};
    entities = {};
    vocabulary = {};
    statementLoop = {};
    equation = {};
    equationCompiler = {};
    operands = {};
    sizeSymbolTable(REQUESTED_SYMBOLS);
    loadVocabulary();
}

void writeProgramHead() {
    writeOutputLine("");
    writeOutputLine("; Start up code");
    writeOutputLine(".MODEL MEDIUM");
    writeOutputLine(".386");
    writeOutputLine(".STACK");
    emitCodeLine(".STARTUP");
    emitCodeLine("mov ah,4Ch");
    emitCodeLine("int 21h");
}

void writeProgramTail() {
    emitCodeLine("");
    writeOutputLine(concat("$TEMPVARSIZE equ", decimalText(operands.tempHighWater)));
    emitDataLine("$_temp_data db $TEMPVARSIZE dup (0)");
    writeOutputLine("END");
}

void compileFile(const std::string& sourceName, const std::string& outputName) {
    std::FILE* source = std::fopen(sourceName.c_str(), "rb");
    if (source == nullptr) {
        if (errno == ENOMEM) throw std::bad_alloc();
        reportFileError(sourceName, errno);
    }
    std::FILE* output = std::fopen(outputName.c_str(), "wb");
    if (output == nullptr) {
        const int error = errno;
        std::fclose(source);
        if (error == ENOMEM) throw std::bad_alloc();
        reportFileError(outputName, error);
    }
    compileStreams(source, sourceName, output, outputName);
}

void compileStreams(std::FILE* source, const std::string& sourceName, std::FILE* output,
                    const std::string& outputName) {
    openSource(source, sourceName);
    openOutput(output, outputName);
    try {
        reader.fileName = upperCase(sourceName);
        reader.lineNumber = 0;
        writeProgramHead();
        compileStatements();
        writeProgramTail();
    } catch (...) {
        closeSource();
        closeOutput(false);
        throw;
    }
    closeSource();
    closeOutput(true);
}

int runCompiler() {
    const std::string outputName = "tst.asm";
    const int status = exitStatusOf([&outputName] {
        setupCompilation();
        diagnostics.waitForKey = isatty(STDIN_FILENO) != 0;
        compileFile("tst.bas", outputName);
    });
    if (status == 0) runExternalCommand(outputName);
    return status;
}

}  // namespace sbc
