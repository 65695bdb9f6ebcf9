// Monomial keys of the polynomial term maps.
//
// A monomial is an ascending list of distinct unsigned 32-bit variable indices
// plus its cached hash. Binary monomials absorb repeated variables (x*x = x),
// Ising monomials cancel them in pairs (s*s = 1); both share one layout and one
// body, the rule is the template parameter. Monomials are immutable once built,
// so the heap form needs no capacity field: the whole key is 32 bytes, which
// keeps the open-addressing term maps dense.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tarvok {

enum class Domain { Binary, Ising };

// Hash of an ascending index list; the values are part of the observable
// behaviour (they decide map order) and are pinned by the C++ tests.
inline uint64_t MixIndex(uint32_t index) noexcept {
    uint64_t m = static_cast<uint64_t>(index) * 0xff51afd7ed558ccdULL;
    return m ^ (m >> 33);
}

inline uint64_t CombineHash(uint64_t h, uint32_t index) noexcept {
    return h ^ ((h << 6) + (h >> 2) + 0x9e3779b9ULL + MixIndex(index));
}

template <Domain D>
class Monomial {
public:
    static constexpr Domain domain = D;
    static constexpr std::size_t kInline = 4;

    // The letter written before each variable index by the monomial text form.
    // The polynomial text form swaps it for the polynomial's own letter while it
    // writes; new Ising polynomials take their default letter from it.
    static char print_symbol;

    Monomial() noexcept : size_(0), hash_(0) {}

    // From any range of indices, in any order, repetitions allowed.
    template <class It>
    Monomial(It first, It last) : size_(0), hash_(0) {
        const auto n = static_cast<std::size_t>(std::distance(first, last));
        uint32_t* out = Allocate(n);
        std::size_t k = 0;
        for (; first != last; ++first) out[k++] = static_cast<uint32_t>(*first);
        Normalise();
    }

    Monomial(std::initializer_list<uint32_t> indices) : Monomial(indices.begin(), indices.end()) {}

    // The monomial of one variable: the same for both domains.
    static Monomial Single(uint32_t index) noexcept {
        Monomial m;
        m.size_ = 1;
        m.inline_[0] = index;
        m.hash_ = CombineHash(0, index);
        return m;
    }

    // Takes indices that are already ascending and distinct (for example the
    // kept indices of a substitution), computing only the hash.
    template <class It>
    static Monomial FromSorted(It first, It last) {
        Monomial m;
        const auto n = static_cast<std::size_t>(std::distance(first, last));
        uint32_t* out = m.Allocate(n);
        std::size_t k = 0;
        for (; first != last; ++first) out[k++] = static_cast<uint32_t>(*first);
        m.RecomputeHash();
        return m;
    }

    Monomial(const Monomial& other) : size_(other.size_), hash_(other.hash_) {
        if (size_ <= kInline) {
            std::memcpy(inline_, other.inline_, sizeof(inline_));
        } else {
            heap_ = new uint32_t[size_];
            std::memcpy(heap_, other.heap_, size_ * sizeof(uint32_t));
        }
    }

    Monomial(Monomial&& other) noexcept : size_(other.size_), hash_(other.hash_) {
        std::memcpy(inline_, other.inline_, sizeof(inline_));  // also moves heap_
        other.size_ = 0;
        other.hash_ = 0;
    }

    Monomial& operator=(const Monomial& other) {
        if (this != &other) {
            Monomial copy(other);
            *this = std::move(copy);
        }
        return *this;
    }

    Monomial& operator=(Monomial&& other) noexcept {
        if (this != &other) {
            Release();
            size_ = other.size_;
            hash_ = other.hash_;
            std::memcpy(inline_, other.inline_, sizeof(inline_));
            other.size_ = 0;
            other.hash_ = 0;
        }
        return *this;
    }

    ~Monomial() { Release(); }

    std::size_t size() const noexcept { return size_; }
    std::size_t degree() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    uint64_t hash() const noexcept { return hash_; }

    const uint32_t* begin() const noexcept { return data(); }
    const uint32_t* end() const noexcept { return data() + size_; }
    uint32_t operator[](std::size_t i) const noexcept { return data()[i]; }
    uint32_t back() const noexcept { return data()[size_ - 1]; }
    const uint32_t* data() const noexcept { return size_ <= kInline ? inline_ : heap_; }

    friend bool operator==(const Monomial& a, const Monomial& b) noexcept {
        return a.hash_ == b.hash_ && a.size_ == b.size_ &&
               std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator!=(const Monomial& a, const Monomial& b) noexcept { return !(a == b); }

    // Binary: union of the index sets; Ising: symmetric difference. One linear
    // merge of the two sorted lists, never a sort.
    friend Monomial operator*(const Monomial& a, const Monomial& b) {
        Monomial r;
        const std::size_t cap = a.size_ + b.size_;
        uint32_t* out = r.Allocate(cap);
        const uint32_t* p = a.begin();
        const uint32_t* pe = a.end();
        const uint32_t* q = b.begin();
        const uint32_t* qe = b.end();
        std::size_t k = 0;
        while (p != pe && q != qe) {
            if (*p < *q) {
                out[k++] = *p++;
            } else if (*q < *p) {
                out[k++] = *q++;
            } else {
                if (D == Domain::Binary) out[k++] = *p;
                ++p;
                ++q;
            }
        }
        while (p != pe) out[k++] = *p++;
        while (q != qe) out[k++] = *q++;
        r.Shrink(k);
        r.RecomputeHash();
        return r;
    }

    // True when the index is one of the monomial's variables.
    bool Contains(uint32_t index) const noexcept {
        return std::binary_search(begin(), end(), index);
    }

private:
    union {
        uint32_t inline_[kInline] = {};
        uint32_t* heap_;
    };
    uint32_t size_;
    uint64_t hash_;

    // Gives an empty monomial room for n indices and sets its length to n, so
    // that the destructor releases the storage whatever happens next.
    uint32_t* Allocate(std::size_t n) {
        if (n > 0xFFFFFFFFu) throw std::length_error("monomial degree too large");
        if (n > kInline) heap_ = new uint32_t[n];
        size_ = static_cast<uint32_t>(n);
        return n > kInline ? heap_ : inline_;
    }

    void Release() noexcept {
        if (size_ > kInline) delete[] heap_;
    }

    // Reduces the stored length to k after a merge or normalisation.
    void Shrink(std::size_t k) {
        if (size_ > kInline && k <= kInline) {
            uint32_t* old = heap_;
            std::memcpy(inline_, old, k * sizeof(uint32_t));
            delete[] old;
        } else if (size_ > kInline && k < size_) {
            uint32_t* fresh = new uint32_t[k];
            std::memcpy(fresh, heap_, k * sizeof(uint32_t));
            delete[] heap_;
            heap_ = fresh;
        }
        size_ = static_cast<uint32_t>(k);
    }

    void Normalise() {
        uint32_t* v = size_ <= kInline ? inline_ : heap_;
        std::sort(v, v + size_);
        std::size_t k = 0;
        if (D == Domain::Binary) {
            k = static_cast<std::size_t>(std::unique(v, v + size_) - v);
        } else {
            // One pass: equal neighbours cancel in pairs.
            bool cancellable = false;
            for (std::size_t i = 0; i < size_; ++i) {
                if (cancellable && v[k - 1] == v[i]) {
                    --k;
                    cancellable = false;
                } else {
                    v[k++] = v[i];
                    cancellable = true;
                }
            }
        }
        Shrink(k);
        RecomputeHash();
    }

    void RecomputeHash() noexcept {
        uint64_t h = 0;
        for (uint32_t i : *this) h = CombineHash(h, i);
        hash_ = h;
    }
};

template <Domain D>
char Monomial<D>::print_symbol = D == Domain::Binary ? 'x' : 's';

using Binary = Monomial<Domain::Binary>;
using Ising = Monomial<Domain::Ising>;

// The term maps mask the hash to a power of two; a finaliser spreads the
// cached hash over the low bits. Each map also gets its own salt: copying one
// map into another by iteration visits the keys in bucket order, and with one
// shared hash function that order piles the keys into long runs of the target
// (a 5-10x slowdown of sums and variable changes at high load). The salts come
// from a counter, so results stay reproducible from run to run.
struct MonomialHash {
    uint64_t salt;

    MonomialHash() noexcept : salt(NextSalt()) {}

    template <Domain D>
    std::size_t operator()(const Monomial<D>& m) const noexcept {
        uint64_t h = m.hash() ^ salt;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 29;
        return static_cast<std::size_t>(h);
    }

    static uint64_t NextSalt() noexcept {
        static std::atomic<uint64_t> counter{0};
        return counter.fetch_add(0x9e3779b97f4a7c15ULL, std::memory_order_relaxed);
    }
};

// Writes the variables as <print symbol>_<index>, separated by single blanks.
template <Domain D>
std::ostream& operator<<(std::ostream& os, const Monomial<D>& m);

}  // namespace tarvok

namespace std {
template <tarvok::Domain D>
struct hash<tarvok::Monomial<D>> {
    size_t operator()(const tarvok::Monomial<D>& m) const noexcept {
        return static_cast<size_t>(m.hash());
    }
};
}  // namespace std
