// The index types: each kind of number that picks out one thing of the
// compilation (a label, ...) is a type of its own, so that one cannot be
// passed where another is wanted. raw() gives the number behind.
#pragma once

#include <cstdint>

#include "support/enums.h"

namespace sbc {

// A label number as newLabel hands it out ("@" and the number in the
// output). NO_LABEL stands for none: a jump that is not made.
enum class Label : int32_t {};
constexpr Label NO_LABEL{0};

}  // namespace sbc
