// Arrays of fresh variables from a symbol generator.
#pragma once

#include "array/strided_array.hpp"
#include "core/symbol_generator.hpp"

namespace tarvok {

// An array of the shape whose elements are new variables in row-major order;
// the indices are reserved before anything is allocated, and none is used
// when the shape holds no element.
template <class M, class C>
StridedArray<Poly<M, C>> SymbolArray(SymbolGenerator2<M, C>& generator, const ArrayShape& shape) {
    const std::size_t count = ShapeSize(shape);
    StridedArray<Poly<M, C>> result(shape);
    const uint32_t first = generator.Take(count);
    std::size_t k = 0;
    result.ForEach([&](Poly<M, C>& e) { e.AddTerm(M::Single(first + static_cast<uint32_t>(k++))); });
    return result;
}

}  // namespace tarvok
