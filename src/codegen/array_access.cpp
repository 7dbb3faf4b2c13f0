// Array element access.
#include "codegen/generators.h"
#include "error/diagnostics.h"

namespace sbc {

// Array elements cannot be used in expressions yet; stop rather than
// produce wrong code.
void generateArrayAccess(int16_t) { reportError("Array element access is not supported yet."); }

}  // namespace sbc
