#pragma once

#include <type_traits>

namespace ruvo {

// Exchanges two pointers or numbers. Named `swap`, it would compete with std::swap in argument-dependent lookup.
template <typename T>
requires std::is_scalar_v<T>
constexpr void swap_values(T& a, T& b) noexcept {
    const T first = a;
    a = b;
    b = first;
}

}  // namespace ruvo
