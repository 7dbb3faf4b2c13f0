#pragma once

#include <cstdint>

namespace sbc {

// e when v is 2 to the power e with 1 <= e <= 30, else 0.
int16_t powerOfTwoExponent(int32_t v);

}  // namespace sbc
