// Out-of-line members of Poly. Included by poly.hpp; the four kinds are
// instantiated once in poly_instances.cpp and declared extern below, so the
// binding units do not compile these bodies again.
#pragma once

#include <array>
#include <charconv>
#include <ostream>
#include <string>

namespace tarvok {

namespace detail {

// Indices of a monomial written as text: plain decimal whatever the stream's
// settings.
inline void WriteIndices(std::ostream& os, char letter, const uint32_t* first,
                         const uint32_t* last) {
    char buf[16];
    bool leading = true;
    for (; first != last; ++first) {
        if (!leading) os.put(' ');
        leading = false;
        os.put(letter);
        os.put('_');
        auto res = std::to_chars(buf, buf + sizeof(buf), *first);
        os.write(buf, res.ptr - buf);
    }
}

// A fresh term map with the load factor that every polynomial uses.
template <class Map>
Map NewTermMap() {
    Map map;
    map.max_load_factor(0.8f);
    return map;
}

// Small buffer for building monomials of up to four indices without touching
// the heap.
class IndexBuffer {
public:
    void push_back(uint32_t v) {
        if (size_ < inline_.size()) {
            inline_[size_++] = v;
            return;
        }
        if (size_ == inline_.size()) spill_.assign(inline_.begin(), inline_.end());
        spill_.push_back(v);
        ++size_;
    }
    const uint32_t* begin() const {
        return size_ <= inline_.size() ? inline_.data() : spill_.data();
    }
    const uint32_t* end() const { return begin() + size_; }
    void clear() {
        size_ = 0;
        spill_.clear();
    }

private:
    std::array<uint32_t, 4> inline_{};
    std::vector<uint32_t> spill_;
    std::size_t size_ = 0;
};

// |c| for printing; the integer form widens so that -2147483648 prints right.
inline double Magnitude(double c) { return std::fabs(c); }
inline long long Magnitude(int c) { return c < 0 ? -static_cast<long long>(c) : c; }

}  // namespace detail

template <Domain D>
std::ostream& operator<<(std::ostream& os, const Monomial<D>& m) {
    detail::WriteIndices(os, Monomial<D>::print_symbol, m.begin(), m.end());
    return os;
}

template <class M, class C>
Poly<M, C> operator*(const Poly<M, C>& a, const Poly<M, C>& b) {
    Poly<M, C> r;
    for (const auto& [m1, c1] : a.terms) {
        for (const auto& [m2, c2] : b.terms) {
            const C v = coef::Mul(c1, c2);
            if (IsZero(v)) continue;
            r.Accumulate(m1 * m2, v);
        }
    }
    return r;
}

template <class M, class C>
Poly<M, C>& Poly<M, C>::operator*=(const Poly& other) {
    // Built apart and moved in, so that other may be *this.
    Poly product = *this * other;
    terms = std::move(product.terms);
    return *this;
}

template <class M, class C>
Poly<M, C>& Poly<M, C>::MultiplyByMonomial(const M& monomial) {
    Poly product = TimesMonomial(monomial);
    terms = std::move(product.terms);
    return *this;
}

template <class M, class C>
Poly<M, C> Poly<M, C>::TimesMonomial(const M& monomial) const {
    Poly r;
    r.reserve(size());
    for (const auto& [m, c] : terms) r.Accumulate(m * monomial, c);
    return r;
}

template <class M, class C>
C Poly<M, C>::Evaluate(const std::vector<int>& values) const {
    C sum = C(0);
    const std::size_t n = values.size();
    for (const auto& [m, c] : terms) {
        uint32_t product = 1;
        for (uint32_t index : m) {
            if (index >= n) throw std::out_of_range("list size is too small");
            product *= static_cast<uint32_t>(values[index]);
        }
        if constexpr (is_int) {
            sum = coef::Add(sum, coef::Mul(c, static_cast<int>(product)));
        } else {
            sum += c * static_cast<double>(static_cast<int>(product));
        }
    }
    return sum;
}

template <class M, class C>
Poly<M, C> Poly<M, C>::Replace(const IndexValueMap& values) const {
    Poly r;
    detail::IndexBuffer kept;
    for (const auto& [m, c] : terms) {
        uint32_t factor = 1;
        kept.clear();
        for (uint32_t index : m) {
            auto it = values.find(index);
            if (it == values.end()) {
                kept.push_back(index);
            } else {
                factor *= static_cast<uint32_t>(it->second);
            }
        }
        C v;
        if constexpr (is_int) {
            v = coef::Mul(c, static_cast<int>(factor));
        } else {
            v = c * static_cast<double>(static_cast<int>(factor));
        }
        if (IsZero(v)) continue;
        r.Accumulate(M::FromSorted(kept.begin(), kept.end()), v);
    }
    return r;
}

template <class M, class C>
typename PolyTraits<M, C>::Changed Poly<M, C>::ChangeDomain(bool ascending) const {
    using R = typename Traits::Changed;
    using RC = typename R::Coef;
    using RM = typename R::Monomial;
    R result;
    detail::IndexBuffer subset;
    for (const auto& [m, c] : terms) {
        const std::size_t d = m.degree();
        if (d >= 32) throw std::length_error("monomial degree too large to change variables");
        const RC scale = static_cast<RC>(c);
        if (IsZero(scale)) continue;
        const uint64_t count = uint64_t(1) << d;
        // Binary to Ising: x = (1 + s)/2 or (1 - s)/2, so each subset S gets
        // (+-1)^|S| / 2^d. Ising to binary: s = 2x - 1 or 1 - 2x, so each
        // subset of size k gets 2^k times (-1)^(d-k) or (-1)^k.
        for (uint64_t mask = 0; mask < count; ++mask) {
            subset.clear();
            std::size_t k = 0;
            for (std::size_t bit = 0; bit < d; ++bit) {
                if (mask & (uint64_t(1) << bit)) {
                    subset.push_back(m[bit]);
                    ++k;
                }
            }
            RC e;
            if constexpr (is_binary) {
                e = std::ldexp(1.0, -static_cast<int>(d));
                if (!ascending && (k & 1)) e = -e;
            } else {
                e = coef::To<RC>(1);
                for (std::size_t i = 0; i < k; ++i) e = coef::Mul(e, RC(2));
                const bool negative = ascending ? ((d - k) & 1) : (k & 1);
                if (negative) e = coef::Neg(e);
            }
            if (IsZero(e)) continue;
            result.Accumulate(RM::FromSorted(subset.begin(), subset.end()), coef::Mul(scale, e));
        }
    }
    return result;
}

template <class M, class C>
std::ostream& operator<<(std::ostream& os, const Poly<M, C>& p) {
    using Entry = typename Poly<M, C>::value_type;
    if (p.empty()) return os << '0';
    if (p.size() == 1 && p.begin()->first.empty()) return os << p.begin()->second;

    std::vector<const Entry*> order;
    order.reserve(p.size());
    for (const auto& entry : p.terms) order.push_back(&entry);
    std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) {
        if (a == b) return false;
        const auto& ma = a->first;
        const auto& mb = b->first;
        if (ma.degree() != mb.degree()) return ma.degree() > mb.degree();
        for (std::size_t i = 0; i < ma.degree(); ++i)
            if (ma[i] != mb[i]) return ma[i] < mb[i];
        throw std::logic_error("Duplicated key found in Expression");
    });

    const char letter = p.symbol;
    auto write_term = [&](const Entry& entry) {
        const auto& m = entry.first;
        const C c = entry.second;
        auto variables = [&] { detail::WriteIndices(os, letter, m.begin(), m.end()); };
        if (IsZero(c)) return;
        if (NearlyEqual(c, C(1))) {
            if (m.empty()) {
                os << c;
            } else {
                variables();
            }
        } else if (NearlyEqual(c, C(-1))) {
            os << "- ";
            if (m.empty()) {
                os << detail::Magnitude(c);
            } else {
                variables();
            }
        } else if (c > 0) {
            os << c;
            if (!m.empty()) {
                os << ' ';
                variables();
            }
        } else {
            os << "- " << detail::Magnitude(c);
            if (!m.empty()) {
                os << ' ';
                variables();
            }
        }
    };
    bool first = true;
    for (const Entry* entry : order) {
        if (!first) os << (entry->second > 0 ? " + " : " ");
        first = false;
        write_term(*entry);
    }
    return os;
}

#ifndef TARVOK_INSTANTIATE_POLY
extern template class Poly<Binary, double>;
extern template class Poly<Binary, int>;
extern template class Poly<Ising, double>;
extern template class Poly<Ising, int>;
#endif

}  // namespace tarvok
