// Procedure calls and argument pushes.
#include "codegen/generators.h"
#include "error/diagnostics.h"

namespace sbc {

// Calls arrive once SUB and FUNCTION bodies can be compiled; until then a
// call stops the compilation instead of producing wrong code.
void generateCall(int16_t) { reportError("Procedure calls are not supported yet."); }

void generateArgumentPush(int16_t) { reportError("Procedure calls are not supported yet."); }

}  // namespace sbc
