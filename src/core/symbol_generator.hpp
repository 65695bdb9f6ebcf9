// Hands out consecutive variable indices as one-variable polynomials.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "core/poly.hpp"

namespace tarvok {

template <class M, class C>
class SymbolGenerator2 {
public:
    using PolyType = Poly<M, C>;
    static constexpr uint64_t kIndexLimit = uint64_t(1) << 32;

    SymbolGenerator2() = default;
    explicit SymbolGenerator2(uint32_t start) : next_(start) {}

    // The next free index; the counter is kept wider than an index so that
    // running past 4294967295 is detected instead of wrapping onto indices
    // already handed out.
    uint64_t next_index() const noexcept { return next_; }

    // Reserves `count` consecutive indices and returns the first.
    uint32_t Take(uint64_t count) {
        if (count > kIndexLimit - next_)
            throw std::overflow_error("variable indices exhausted: no index after 4294967295");
        const uint64_t first = next_;
        next_ += count;
        return static_cast<uint32_t>(first);
    }

    PolyType scalar() {
        PolyType p;
        p.AddTerm(M::Single(Take(1)));
        return p;
    }

private:
    uint64_t next_ = 0;
};

}  // namespace tarvok
