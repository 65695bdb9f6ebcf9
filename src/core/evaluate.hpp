// Value of a polynomial with variable i taking value(i): the product of the
// integer values of a term's variables, in 32-bit integer arithmetic, times
// the term's coefficient; value is asked once per variable occurrence.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/coefficient.hpp"
#include "core/poly.hpp"

namespace tarvok {

template <class M, class C, class V>
C EvaluateWithValues(const Poly<M, C>& p, V&& value) {
    C sum = C(0);
    for (const auto& [m, c] : p.terms) {
        uint32_t product = 1;
        for (uint32_t index : m) product *= static_cast<uint32_t>(value(index));
        const int v = static_cast<int>(product);
        if constexpr (std::is_same_v<C, int>) {
            sum = coef::Add(sum, coef::Mul(c, v));
        } else {
            sum += c * static_cast<double>(v);
        }
    }
    return sum;
}

}  // namespace tarvok
