// Statements whose translation is not built yet stop the compilation with a
// clear message instead of producing wrong code.
#include "error/diagnostics.h"
#include "statements/handlers.h"

namespace sbc {

void compileFor() { reportError("FOR loops are not supported yet."); }

void compileSelect() { reportError("SELECT CASE is not supported yet."); }

}  // namespace sbc
