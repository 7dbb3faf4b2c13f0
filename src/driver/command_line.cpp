/*
 * Turns the program's arguments into a CommandLine value and settles file names for the driver.
 * parseCommandLine makes one pass from left to right, filling a value that starts with the
 * defaults; help, version or a mistake leaves the loop with a fresh value instead. Nothing is
 * opened or printed here: runCommand acts on the result, then uses outputNameFor when no output
 * was named and isSameFile to keep the output from replacing the source.
 */
#include "driver/command_line.h"

#include <sys/stat.h>

#include "support/text.h"

namespace sbc {

// The header's extern declaration gives both texts external linkage; a const at namespace scope
// would otherwise be visible in this file alone.
const std::string_view VERSION_TEXT = "sbc 0.1.0\n";

// Printed as it stands, final newline included. Nothing ties it to the branches of
// parseCommandLine, so a new option has to be entered in both.
const std::string_view HELP_TEXT =
    "Usage: sbc [OPTION]... [FILE]\n"
    "Compile a BASIC program into 16-bit x86 assembly text for a MASM-compatible\n"
    "assembler, then run the command 'l' with the output file's name.\n"
    "\n"
    "Without FILE, sbc reads tst.bas and writes tst.asm in the current folder.\n"
    "With FILE, the output is FILE with the extension .asm, beside it.\n"
    "\n"
    "Options:\n"
    "  -o OUT                 write the output to OUT; '-o -' writes it to standard\n"
    "                         output and does not run l\n"
    "  -c                     compile only: do not run l\n"
    "  --runnable             write a program that runs when assembled: the exit\n"
    "                         after the main program, jumps around procedures,\n"
    "                         far calls, each procedure's temporaries in its frame\n"
    "  --exe                  write a DOS executable (MZ) instead of assembly text,\n"
    "                         named as the output with .exe; implies --runnable;\n"
    "                         l is not run\n"
    "  --extended             the extended dialect (implies --runnable): PRINT,\n"
    "                         INPUT, and numbers that take the type they meet\n"
    "  --diagnostics=gnu      report each error as FILE:LINE: error: MESSAGE and the\n"
    "                         statement, on standard error\n"
    "  --diagnostics=classic  report each error in three lines on standard output\n"
    "                         (the default)\n"
    "  -h, --help             show this help and exit\n"
    "  --version              show the version and exit\n"
    "  --                     end of the options: what follows is the FILE\n"
    "\n"
    "Exit status: 0 compiled, 1 an error in the program or with a file,\n"
    "2 a wrong command line. The dialect is described in language.md; see sbc(1).\n";

namespace {

// Options read so far are dropped with the old value. The driver puts "sbc: " before the problem
// and a hint at --help after it, so the text carries neither a full stop nor a newline.
CommandLine wrongUsage(std::string problem) {
    CommandLine line;
    line.action = CommandAction::WRONG_USAGE;
    line.problem = std::move(problem);
    return line;
}

CommandLine only(CommandAction action) {
    CommandLine line;
    line.action = action;
    return line;
}

}  // namespace

CommandLine parseCommandLine(std::span<const char* const> arguments) {
    CommandLine line;
    bool optionsEnded = false;
    bool outputGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // After "--" even "-x.bas" or "-" lands here as a source name.
        if (optionsEnded || argument.empty() || argument.front() != '-') {
            // An empty sourceName means that no file was given, so an empty argument let through
            // would silently compile tst.bas.
            if (argument.empty()) return wrongUsage("empty source file name");
            if (!line.sourceName.empty()) {
                return wrongUsage(concat("more than one source file: '", line.sourceName, "' and '", argument, "'"));
            }
            line.sourceName = argument;
        } else if (argument == "-") {
            return wrongUsage("the source cannot be read from standard input");
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            return only(CommandAction::SHOW_HELP);
        } else if (argument == "--version") {
            return only(CommandAction::SHOW_VERSION);
        } else if (argument.starts_with("-o")) {
            // What is written, and what runs after it: -o OUT (or -oOUT), -c.
            // A further output form is one more option here.
            std::string_view value = argument.substr(2);
            // "-oOUT" carries its value; a bare "-o" takes the next argument whatever it looks
            // like, and ++i keeps the loop from reading it again. "-o -c" therefore names a file
            // "-c".
            if (value.empty() && i + 1 < arguments.size()) value = arguments[++i];
            if (value.empty()) return wrongUsage("option -o needs a file name");
            if (outputGiven) return wrongUsage("option -o given more than once");
            outputGiven = true;
            line.outputName = value;
        } else if (argument == "-c") {
            line.runLinkCommand = false;
        } else if (argument == "--runnable") {
            line.outputMode = OUTPUT_RUNNABLE;
        } else if (argument == "--exe") {
            // No option sets the mode back to bare, so --runnable, --exe and --extended combine in
            // any order.
            line.outputMode = OUTPUT_RUNNABLE;
            line.executable = true;
        } else if (argument == "--extended") {
            line.outputMode = OUTPUT_RUNNABLE;
            line.extended = true;
        } else if (argument == "--diagnostics") {
            return wrongUsage("option --diagnostics needs a format: gnu or classic");
        } else if (argument.starts_with("--diagnostics=")) {
            const std::string_view format = argument.substr(std::string_view("--diagnostics=").size());
            if (format == "gnu") {
                // Unlike -o, this option may be repeated, and the last format holds.
                line.diagnosticStyle = DiagnosticStyle::GNU;
            } else if (format == "classic") {
                line.diagnosticStyle = DiagnosticStyle::CLASSIC;
            } else {
                return wrongUsage(concat("unknown diagnostics format '", format, "': use gnu or classic"));
            }
        } else {
            return wrongUsage(concat("unknown option '", argument, "'"));
        }
    }
    return line;
}

// With "lib/prog.v2.bas" the name starts at 4 and the last dot is at 11, giving "lib/prog.v2.asm".
// With "src.d/prog" the dot at 3 lies before the name's start at 6, so the result is
// "src.d/prog.asm".
std::string outputNameFor(std::string_view sourceName, std::string_view extension) {
    const size_t slash = sourceName.rfind('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const size_t dot = sourceName.rfind('.');
    // A dot that starts the name (".profile") or stands in a folder's name
    // begins no extension.
    if (dot != std::string_view::npos && dot > nameStart) sourceName = sourceName.substr(0, dot);
    return concat(sourceName, extension);
}

bool isSameFile(const std::string& a, const std::string& b) {
    // Equal texts count as one file even when nothing of that name exists.
    if (a == b) return true;
    struct stat first {};
    struct stat second {};
    // stat follows symbolic links, so a link to the source is recognised, as is a hard link, by
    // device and inode together. If either name cannot be examined, such as an output not yet
    // made, the answer is false.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace sbc
