// Statements whose translation is not built yet stop the compilation with a
// clear message instead of producing wrong code.
#include "error/diagnostics.h"
#include "statements/handlers.h"

namespace sbc {

void compileProcedure() { reportError("SUB and FUNCTION definitions are not supported yet."); }

void compileReturn() { reportError("RETURN is not supported yet."); }

}  // namespace sbc
