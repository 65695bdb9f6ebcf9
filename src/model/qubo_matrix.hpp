// Upper-triangular square matrices stored packed row by row: element (i, j),
// i <= j < n, lies at i*(2n - i + 1)/2 + (j - i). Every index a caller gives is
// checked, so nothing is ever read or written outside the storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace tarvok {

template <class T>
class QuboMatrix {
public:
    using value_type = T;

    QuboMatrix() = default;
    explicit QuboMatrix(std::size_t n) : n_(n), data_(PackedLength(n), T(0)) {}

    // Integer to real elements, same size and values.
    template <class U,
              class = std::enable_if_t<std::is_same_v<T, double> && std::is_same_v<U, int>>>
    explicit QuboMatrix(const QuboMatrix<U>& source) : QuboMatrix(source.size1()) {
        if (size1() != source.size1() || size2() != source.size2())
            throw std::invalid_argument("matrix size is not the same");
        for (std::size_t k = 0; k < data_.size(); ++k)
            data_[k] = static_cast<double>(source.data()[k]);
    }

    std::size_t size1() const noexcept { return n_; }
    std::size_t size2() const noexcept { return n_; }
    std::size_t size() const noexcept { return n_; }

    // Keeps the entries that exist in both sizes; new entries are zero.
    void resize(std::size_t n) {
        if (n == n_) return;
        QuboMatrix fresh(n);
        const std::size_t keep = n < n_ ? n : n_;
        for (std::size_t i = 0; i < keep; ++i)
            for (std::size_t j = i; j < keep; ++j)
                fresh.data_[fresh.Offset(i, j)] = data_[Offset(i, j)];
        *this = std::move(fresh);
    }

    T& at(std::size_t i, std::size_t j) {
        Check(i, j);
        return data_[Offset(i, j)];
    }
    const T& at(std::size_t i, std::size_t j) const {
        Check(i, j);
        return data_[Offset(i, j)];
    }

    const std::vector<T>& data() const noexcept { return data_; }
    std::vector<T>& data() noexcept { return data_; }

    static std::size_t PackedLength(std::size_t n) {
        // n(n+1)/2 without overflow.
        const std::size_t a = n % 2 == 0 ? n / 2 : n;
        const std::size_t b = n % 2 == 0 ? n + 1 : (n + 1) / 2;
        if (n == std::numeric_limits<std::size_t>::max() ||
            (a != 0 && b > std::numeric_limits<std::size_t>::max() / a))
            throw std::length_error("matrix size too large");
        return a * b;
    }

private:
    std::size_t n_ = 0;
    std::vector<T> data_;

    std::size_t Offset(std::size_t i, std::size_t j) const noexcept {
        return i * (2 * n_ - i + 1) / 2 + (j - i);
    }
    void Check(std::size_t i, std::size_t j) const {
        if (j < i || j >= n_) throw std::out_of_range("bad index");
    }
};

}  // namespace tarvok
