#include "driver/compiler.h"
#include "driver/compilation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <new>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "codegen/runtime.h"
#include "error/diagnostics.h"
#include "expressions/equation.h"
#include "expressions/equation_compiler.h"
#include "expressions/operands.h"
#include "lexer/cursor.h"
#include "lexer/reader.h"
#include "lexer/tokenizer.h"
#include "output/output.h"
#include "output/runnable.h"
#include "statements/dim.h"
#include "statements/statement_loop.h"
#include "support/stage_times.h"
#include "support/text.h"
#include "symbols/entities.h"
#include "symbols/vocabulary.h"
#include "symtest/symbol_table.h"

extern char** environ;

namespace sbc {

namespace {

// False when no folder of PATH holds anything named `name`, so that a
// search of PATH for it cannot but fail. The search is the one the
// spawning below makes (no PATH: /bin and /usr/bin; an empty entry: the
// current folder); a name found, or any other answer than "no such file",
// leaves the starting to it. Starting a process only to learn that there is
// no command costs more than a small compilation.
bool mayFindCommand(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/bin:/usr/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = end == start ? "." : folders.substr(start, end - start);
        struct stat found {};
        if (stat((folder + "/" + name).c_str(), &found) == 0 || (errno != ENOENT && errno != ENOTDIR)) return true;
        if (end == folders.size()) return false;
        start = end + 1;
    }
}

// Starts "l" with the output's name (l tst.asm) directly, found on PATH,
// and waits for it. Its status is of no concern to the compiler, nor is a
// failure to start it.
void runExternalCommand(const std::string& outputName) {
    // What the compiler wrote to standard output comes before what l writes.
    std::fflush(stdout);
    if (!mayFindCommand("l")) return;
    std::string command = "l";
    std::string argument = outputName;
    char* argv[] = {command.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "l", nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// A second handle on standard output, so that closing the output file
// leaves standard output itself open.
std::FILE* openStandardOutput() {
    const int descriptor = dup(STDOUT_FILENO);
    if (descriptor < 0) return nullptr;
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) close(descriptor);
    return file;
}

// Opens the output file to be written from its start. An ordinary file of
// ours under this one name, that we may write, is removed and made anew
// rather than truncated, as a linker does: giving back the pages of a large
// old output costs more than writing the new one. The new file gets the old
// one's permissions. Anything else (a link, a device, a file of another
// user or one we may not write) is opened as it is and truncated, or
// refused as before.
std::FILE* openOutputFile(const std::string& name) {
    struct stat old {};
    if (lstat(name.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_nlink == 1 &&
        old.st_uid == geteuid() && faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0 && unlink(name.c_str()) == 0) {
        // The name is made anew, never followed: a link put there meanwhile is refused.
        const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (descriptor >= 0) {
            fchmod(descriptor, old.st_mode & 07777);
            std::FILE* file = fdopen(descriptor, "wb");
            if (file == nullptr) close(descriptor);
            return file;
        }
        if (errno != EEXIST) return nullptr;
    }
    return std::fopen(name.c_str(), "wb");
}

// A file that cannot be opened; a lack of memory is told as such.
[[noreturn]] void openFailed(const std::string& name, int error) {
    if (error == ENOMEM) throw std::bad_alloc();
    reportFileError(name, error);
}

// A wrong command line: one line on standard error, status 2.
int reportWrongUsage(std::string_view problem) {
    Console::standardError() << "sbc: " << problem << "; try 'sbc --help'\n";
    return 2;
}

}  // namespace

void setupCompilation() {
    // Files still open from an interrupted compilation are closed first.
    closeSource();
    closeOutput(false);
    // Made anew where it stands: no second state is built and copied over.
    // The first compilation of a process finds the state as constructed
    // and leaves it so: resetting it would write every page of it.
    if (compilation.used) {
        std::destroy_at(&compilation);
        std::construct_at(&compilation);
    }
    compilation.used = true;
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
    emitStartupExit();
}

void writeProgramTail() {
    emitCodeLine("");
    writeOutputLine(concat("$TEMPVARSIZE equ", decimalText(temporaryAreaSize())));
    emitDataLine("$_temp_data db $TEMPVARSIZE dup (0)");
    writeOutputLine("END");
}

namespace {

// Removes a regular file of that name (never a device or a link's target).
void removeRegularFile(const std::string& name) {
    struct stat status {};
    if (lstat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode)) unlink(name.c_str());
}

// sbc --exe: the source compiled into the assembler, and the executable
// written only when all of it assembled. An error leaves no executable
// under the output's name, neither a partial one nor an older one that
// would seem to be the program's; a write that fails removes what was
// written.
void compileExecutable(const std::string& sourceName, const std::string& outputName, const std::string& shownName) {
    const bool toStandardOutput = outputName == STANDARD_OUTPUT;
    const std::string outputShown = toStandardOutput ? "standard output" : outputName;
    std::vector<uint8_t> image;
    try {
        std::FILE* source = std::fopen(sourceName.c_str(), "rb");
        if (source == nullptr) openFailed(sourceName, errno);
        compileStreams(source, sourceName, nullptr, outputShown, shownName);
        image = assembleExecutable();
    } catch (...) {
        if (!toStandardOutput) removeRegularFile(outputName);
        throw;
    }
    std::FILE* output = toStandardOutput ? openStandardOutput() : openOutputFile(outputName);
    if (output == nullptr) openFailed(outputShown, errno);
    errno = 0;
    bool written = std::fwrite(image.data(), 1, image.size(), output) == image.size() && std::fflush(output) == 0;
    int error = errno;
    if (std::fclose(output) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        if (!toStandardOutput) removeRegularFile(outputName);
        reportFileError(concat("Error writing ", outputShown), error);
    }
}

}  // namespace

void compileFile(const std::string& sourceName, const std::string& outputName, const std::string& shownName) {
    if (writer.executable) {
        compileExecutable(sourceName, outputName, shownName);
        return;
    }
    // Standard output is taken before the source is opened, which could
    // otherwise be given its descriptor when standard output is closed.
    const bool toStandardOutput = outputName == STANDARD_OUTPUT;
    const std::string outputShown = toStandardOutput ? "standard output" : outputName;
    std::FILE* output = toStandardOutput ? openStandardOutput() : nullptr;
    if (toStandardOutput && output == nullptr) openFailed(outputShown, errno);
    std::FILE* source = std::fopen(sourceName.c_str(), "rb");
    if (source == nullptr) {
        const int error = errno;
        if (output != nullptr) std::fclose(output);
        openFailed(sourceName, error);
    }
    if (!toStandardOutput) output = openOutputFile(outputName);
    if (output == nullptr) {
        const int error = errno;
        std::fclose(source);
        openFailed(outputShown, error);
    }
    compileStreams(source, sourceName, output, outputShown, shownName);
}

void compileStreams(std::FILE* source, const std::string& sourceName, std::FILE* output,
                    const std::string& outputName, const std::string& shownName) {
    openSource(source, sourceName);
    openOutput(output, outputName);
    try {
        sourcePosition.fileName = shownName;
        sourcePosition.lineNumber = 0;
        writeProgramHead();
        compileStatements();
        // The temporary area is the last data of the program, with the
        // run-time routines' own.
        checkGlobalData(temporaryAreaSize() + runtimeDataBytes());
        emitMainProgramExit();
        emitRuntimeRoutines();
        writeProgramTail();
    } catch (...) {
        closeSource();
        closeOutput(false);
        throw;
    }
    closeSource();
    closeOutput(true);
}

namespace {

// The run the command line asks for; a fatal error or a lack of memory
// ends it with an exception.
int runCommand(const CommandLine& commandLine) {
    switch (commandLine.action) {
        case CommandAction::SHOW_HELP: Console() << HELP_TEXT; return 0;
        case CommandAction::SHOW_VERSION: Console() << VERSION_TEXT; return 0;
        case CommandAction::WRONG_USAGE: return reportWrongUsage(commandLine.problem);
        case CommandAction::COMPILE: break;
    }
    // Without a file argument the run is the classic one: tst.bas into
    // tst.asm in the current folder, with TST.BAS in the messages.
    const bool bare = commandLine.sourceName.empty();
    const std::string sourceName = bare ? "tst.bas" : commandLine.sourceName;
    std::string outputName = commandLine.outputName;
    const std::string_view extension = commandLine.executable ? ".exe" : ".asm";
    if (outputName.empty()) outputName = bare ? concat("tst", extension) : outputNameFor(sourceName, extension);
    const bool toStandardOutput = outputName == STANDARD_OUTPUT;
    if (!toStandardOutput && isSameFile(sourceName, outputName)) {
        return reportWrongUsage(concat("the output file would replace the source file '", sourceName, "'"));
    }
    const bool gnu = commandLine.diagnosticStyle == DiagnosticStyle::GNU;
    setupCompilation();
    writer.mode = commandLine.outputMode;
    writer.executable = commandLine.executable;
    if (commandLine.extended) enterExtendedVocabulary();
    diagnostics.style = commandLine.diagnosticStyle;
    // The gnu form is read by tools from standard error; assembly text on
    // standard output must not be mixed with messages either.
    if (gnu || toStandardOutput) diagnostics.console = Console::standardError();
    diagnostics.waitForKey = !gnu && isatty(STDIN_FILENO) != 0;
    const StageTimesReport stageTimesReport;
    compileFile(sourceName, outputName, bare && !gnu ? upperCase(sourceName) : sourceName);
    if (commandLine.runLinkCommand && !commandLine.executable && !toStandardOutput) runExternalCommand(outputName);
    return 0;
}

// When memory is so short that not even the exception telling it can be
// made, the runtime ends the process here: the run ends as after any other
// lack of memory, with the output written so far kept. Any other uncaught
// exception is a fault of the compiler and aborts as usual.
[[noreturn]] void terminateWithoutMemory() {
    bool outOfMemory = std::current_exception() == nullptr;
    if (!outOfMemory) {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (...) {
        }
    }
    if (!outOfMemory) std::abort();
    reportOutOfMemory();
    closeSource();
    closeOutput(false);
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace

int runCompiler(const CommandLine& commandLine) {
    std::set_terminate(terminateWithoutMemory);
    return exitStatusOf([&commandLine] { return runCommand(commandLine); });
}

}  // namespace sbc
