// A fresh compilation for each test, with the console and the output file
// captured in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/compiler.h"
#include "error/diagnostics.h"
#include "lexer/cursor.h"
#include "lexer/reader.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "support/text.h"

namespace sbc {

class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        setupCompilation();
        diagnostics.console = Console(consoleText);
        sourcePosition.fileName = "TST.BAS";
        memoryFile = open_memstream(&outputBuffer, &outputSize);
        openOutput(memoryFile, "tst.asm");
    }

    void TearDown() override {
        closeOutput(false);
        std::free(outputBuffer);
    }

    // Makes `text` the current statement, tokenized, with the cursor reset.
    void statement(const std::string& text) {
        statementText = upperCase(text);
        sourcePosition.currentStatement = statementText;
        tokenizeStatement();
        resetCursor();
    }

    // Everything written to the output so far; ends the output.
    std::string output() {
        closeOutput(false);
        std::string text(outputBuffer, outputSize);
        std::string lines;
        for (char c : text) {
            if (c != '\r') lines += c;
        }
        return lines;
    }

    std::string statementText;  // the current statement's characters, as the reader's buffer would hold them
    std::string consoleText;  // what the console showed
    char* outputBuffer = nullptr;
    size_t outputSize = 0;
    std::FILE* memoryFile = nullptr;
};

}  // namespace sbc
