// The command line of sbc: which source to compile, where the output goes
// and what kind of program it is, whether the command l runs afterwards,
// and how messages look.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "error/diagnostics.h"
#include "output/output.h"

namespace sbc {

enum class CommandAction : uint8_t {
    COMPILE,       // compile the source
    SHOW_HELP,     // print HELP_TEXT and exit with 0
    SHOW_VERSION,  // print VERSION_TEXT and exit with 0
    WRONG_USAGE,   // print `problem` on one line and exit with 2
};

struct CommandLine {
    CommandAction action = CommandAction::COMPILE;
    std::string sourceName;        // the FILE argument; empty: tst.bas in the current folder
    std::string outputName;        // from -o; empty: the default name; "-": standard output
    bool runLinkCommand = true;    // false with -c
    OutputMode outputMode = OUTPUT_BARE;  // OUTPUT_RUNNABLE with --runnable or --extended
    bool executable = false;       // --exe: write a DOS executable (implies --runnable), run no l
    bool extended = false;         // --extended: the extended dialect (PRINT, INPUT, typed numbers)
    DiagnosticStyle diagnosticStyle = DiagnosticStyle::CLASSIC;  // from --diagnostics=
    std::string problem;           // for WRONG_USAGE: what is wrong with the command line
};

// Reads the arguments after the program's name. The first option that asks
// for help or the version, or the first mistake, decides at once.
CommandLine parseCommandLine(std::span<const char* const> arguments);

// The output beside a source: its last extension replaced by ".asm", or
// ".asm" added when its own name has none (prog.bas -> prog.asm).
std::string outputNameFor(std::string_view sourceName, std::string_view extension = ".asm");

// True when the two names are one file: the same text, or both existing as
// the same file under different names.
bool isSameFile(const std::string& a, const std::string& b);

extern const std::string_view HELP_TEXT;
extern const std::string_view VERSION_TEXT;

}  // namespace sbc
