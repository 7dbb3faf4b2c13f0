// Array element access: the subscripts of an element are checked against the
// array's declaration and turned into the element's address, a displacement
// known at compile time plus, when a subscript is computed at run time, an
// offset in di (or si).
#pragma once

#include <array>
#include <cstdint>

#include "support/indices.h"

namespace sbc {

constexpr int16_t MAX_ARRAY_SUBSCRIPTS = 40;
// The index registers that held the offsets of elements when a call began,
// in the order they were pushed.
struct SavedIndexRegisters {
    std::array<RecordIndex, 2> holder{};  // index record of each pushed register, si before di
    int16_t count = 0;                    // registers pushed
};

// Around a call: a procedure may use si and di for elements of its own, so
// the offsets they hold go onto the stack before the arguments ("push si",
// "push di"), and the registers are free for the arguments. After the call,
// whose procedure removes the arguments, they come back ("pop di", "pop si").
SavedIndexRegisters pushIndexRegisters();
void popIndexRegisters(const SavedIndexRegisters& saved);

}  // namespace sbc
