// The calling convention shared by procedure calls and RETURN.
#pragma once

#include "expressions/registers.h"
#include "symbols/vocabulary_ids.h"

namespace sbc {

// The register that carries a FUNCTION's result of type `typeId`: al, ax or
// eax by its size.
Register resultRegister(TypeId typeId);

}  // namespace sbc
