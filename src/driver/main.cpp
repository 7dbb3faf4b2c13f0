#include <string_view>

#include "driver/compiler.h"

// "--runnable" makes the output a program that runs when assembled; any
// other argument is ignored, as before.
int main(int argc, char** argv) {
    sbc::OutputMode mode = sbc::OUTPUT_BARE;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--runnable") mode = sbc::OUTPUT_RUNNABLE;
    }
    return sbc::runCompiler(mode);
}
