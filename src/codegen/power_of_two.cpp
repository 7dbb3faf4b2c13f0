/*
 * Finds a power of two's exponent by doubling: 8 gives 3, while 0, 1 and negatives give 0.
 */
#include "codegen/power_of_two.h"

namespace sbc {

int16_t powerOfTwoExponent(int32_t v) {
    const auto bits = static_cast<uint32_t>(v);
    if ((bits & (bits - 1u)) != 0) return 0;
    uint32_t power = 2;
    for (int16_t e = 1; e <= 30; ++e, power *= 2u) {
        if (power == bits) return e;
    }
    return 0;
}

}  // namespace sbc
