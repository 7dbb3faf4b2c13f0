// The number behind an id or kind, for tables indexed by it and for the
// texts that show it.
#pragma once

#include <type_traits>

namespace sbc {

template <typename E>
constexpr std::underlying_type_t<E> raw(E value) noexcept {
    return static_cast<std::underlying_type_t<E>>(value);
}

}  // namespace sbc
