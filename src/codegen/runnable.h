// The procedure frames of the runnable output: a runnable program keeps each
// procedure's temporaries in the procedure's own stack frame, so the
// temporary area of the expression compiler is set aside while the body is
// compiled. The rest of the runnable output is output/runnable.h.
#pragma once

#include <cstdint>

#include "support/indices.h"

namespace sbc {

// Procedure k's definition, before its label: a runnable program jumps over
// the body, and the procedure's temporaries go into its own frame from here
// on, counted from 0.
void beginProcedure(FunctionId procedure);
// The bytes the frame-size equate of the procedure being compiled reserves
// below bp: its locals, and in a runnable program its temporaries as well.
int32_t procedureFrameBytes(int32_t localBytes);
// After the frame-size equate: the label the jump over the body goes to, and
// the temporaries back in the global area, as they were before the procedure.
void endProcedure(FunctionId procedure);

}  // namespace sbc
