/*
 * Turns the arguments after the program's name, none when argc is 0, into the exit status.
 */
#include <cstddef>
#include <span>

#include "driver/command_line.h"
#include "driver/compiler.h"

int main(int argc, char** argv) {
    const char* const* first = argc > 0 ? argv + 1 : argv;
    const size_t count = argc > 1 ? static_cast<size_t>(argc - 1) : 0;
    return sbc::runCompiler(sbc::parseCommandLine(std::span<const char* const>(first, count)));
}
