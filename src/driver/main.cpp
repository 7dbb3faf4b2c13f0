#include "driver/compiler.h"

int main() { return sbc::runCompiler(); }
