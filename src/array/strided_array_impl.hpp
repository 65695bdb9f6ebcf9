// Windows and shape operations of StridedArray.
#pragma once

#include "array/strided_array.hpp"

namespace tarvok {

namespace detail {

inline ArrayLayout SwappedLayout(ArrayLayout l) {
    if (l == ArrayLayout::RowMajor) return ArrayLayout::ColumnMajor;
    if (l == ArrayLayout::ColumnMajor) return ArrayLayout::RowMajor;
    return ArrayLayout::Dynamic;
}

// numpy's normalisation of a slice on an axis of size s: the first position,
// the step and the number of positions.
struct RangeWindow {
    std::ptrdiff_t start;
    std::ptrdiff_t step;
    std::size_t length;
};

inline RangeWindow NormaliseRange(const SliceSpec& spec, std::size_t size) {
    const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(size);
    const std::ptrdiff_t step = spec.step;
    auto clip = [&](std::ptrdiff_t v) {
        if (v < 0) {
            v += s;
            if (v < 0) v = step < 0 ? -1 : 0;
        } else if (v >= s) {
            v = step < 0 ? s - 1 : s;
        }
        return v;
    };
    const std::ptrdiff_t start = spec.start ? clip(*spec.start) : (step < 0 ? s - 1 : 0);
    const std::ptrdiff_t stop = spec.stop ? clip(*spec.stop) : (step < 0 ? -1 : s);
    std::size_t length = 0;
    if (step < 0) {
        if (stop < start) length = static_cast<std::size_t>((start - stop - 1) / (-step) + 1);
    } else if (start < stop) {
        length = static_cast<std::size_t>((stop - start - 1) / step + 1);
    }
    return {start, step, length};
}

}  // namespace detail

template <class P>
StridedArray<P> StridedArray<P>::Transposed() const {
    ArrayShape shape(shape_.rbegin(), shape_.rend());
    ArrayStrides strides(strides_.rbegin(), strides_.rend());
    return Window(std::move(shape), std::move(strides), offset_, detail::SwappedLayout(layout_));
}

template <class P>
StridedArray<P> StridedArray<P>::Transposed(const std::vector<int32_t>& perm) const {
    const std::size_t n = ndim();
    if (perm.size() != n) throw std::runtime_error("Permutation does not have the same size as shape");
    std::vector<bool> seen(n, false);
    for (int32_t p : perm)
        if (static_cast<uint32_t>(p) >= n) throw std::runtime_error("Permutation contains wrong axis");
    // A repeated axis would describe a window that reaches outside the storage.
    for (int32_t p : perm) {
        if (seen[static_cast<std::size_t>(p)]) throw std::runtime_error("Permutation repeats an axis");
        seen[static_cast<std::size_t>(p)] = true;
    }
    ArrayShape shape(n);
    ArrayStrides strides(n);
    for (std::size_t k = 0; k < n; ++k) {
        shape[k] = shape_[static_cast<std::size_t>(perm[k])];
        strides[k] = strides_[static_cast<std::size_t>(perm[k])];
    }
    const bool ascending = std::is_sorted(perm.begin(), perm.end());
    const bool descending = std::is_sorted(perm.rbegin(), perm.rend());
    const ArrayLayout layout =
        ascending ? layout_ : (descending ? detail::SwappedLayout(layout_) : ArrayLayout::Dynamic);
    return Window(std::move(shape), std::move(strides), offset_, layout);
}

template <class P>
StridedArray<P> StridedArray<P>::Sliced(const std::vector<SliceSpec>& slices) const {
    using Kind = SliceSpec::Kind;
    std::size_t counted = 0;
    bool whole = true;
    for (const auto& s : slices) {
        if (s.kind != Kind::NewAxis && s.kind != Kind::Ellipsis) ++counted;
        if (s.kind != Kind::All && s.kind != Kind::Ellipsis) whole = false;
    }
    if (counted > ndim()) throw std::out_of_range("too many indices for array");
    const std::size_t ellipsis_axes = ndim() - counted;
    ArrayShape shape;
    ArrayStrides strides;
    std::ptrdiff_t offset = offset_;
    std::size_t k = 0;
    auto keep_axis = [&](std::size_t axis) {
        shape.push_back(shape_[axis]);
        strides.push_back(strides_[axis]);
    };
    for (const auto& s : slices) {
        switch (s.kind) {
        case Kind::Index:
            offset += s.index * strides_[k];
            ++k;
            break;
        case Kind::All:
            keep_axis(k++);
            break;
        case Kind::Range: {
            const auto r = detail::NormaliseRange(s, shape_[k]);
            shape.push_back(r.length);
            strides.push_back(strides_[k] * r.step);
            if (r.length > 0) offset += r.start * strides_[k];
            ++k;
            break;
        }
        case Kind::NewAxis:
            shape.push_back(1);
            strides.push_back(0);
            break;
        case Kind::Ellipsis:
            for (std::size_t e = 0; e < ellipsis_axes; ++e) keep_axis(k++);
            break;
        }
    }
    while (k < ndim()) keep_axis(k++);
    for (std::size_t a = 0; a < shape.size(); ++a)
        if (shape[a] == 1) strides[a] = 0;
    return Window(std::move(shape), std::move(strides), offset, whole ? layout_ : ArrayLayout::Dynamic);
}

template <class P>
void StridedArray<P>::Reshape(const std::vector<int32_t>& extents) {
    const auto n = static_cast<int64_t>(size());
    int negatives = 0;
    bool bad_negative = false;
    int64_t others = 1;  // saturates: a product past the element count cannot fit anyway
    for (int32_t e : extents) {
        if (e < 0) {
            ++negatives;
            bad_negative |= e != -1;
        } else if (others != 0) {
            others = (e != 0 && others > (int64_t(1) << 40) / e) ? (int64_t(1) << 40) : others * e;
        }
    }
    if (negatives > 1 || bad_negative)
        throw std::runtime_error("Cannot reshape: only one extent may be -1 and no other extent may be negative.");
    if (negatives == 1 && others == 0)
        throw std::runtime_error("Cannot reshape: an extent -1 cannot be inferred beside an extent 0.");
    const int64_t product = negatives ? -others : others;
    const int64_t magnitude = product < 0 ? -product : product;
    if (magnitude != 0 && n % magnitude != 0)
        throw std::runtime_error("Negative axis size cannot be inferred. Shape mismatch.");
    ArrayShape shape(extents.size());
    for (std::size_t k = 0; k < extents.size(); ++k)
        shape[k] = extents[k] < 0 ? static_cast<std::size_t>(n / magnitude) : static_cast<std::size_t>(extents[k]);
    if (product >= 0 && n != product)
        throw std::runtime_error("Cannot reshape with incorrect number of elements. Do you mean to resize?");
    if (!IsContiguous()) *this = Copy();
    shape_ = std::move(shape);
    strides_ = RowMajorStrides(shape_);
    layout_ = ArrayLayout::RowMajor;
}

template <class P>
StridedArray<P> StridedArray<P>::Diagonal(int32_t offset, std::size_t axis1, std::size_t axis2) const {
    const std::size_t n = ndim();
    // Any other pair of axes would describe elements outside the array.
    if (n < 2 || axis1 >= n || axis2 >= n || axis1 == axis2)
        throw std::runtime_error("diagonal needs two different axes of the array");
    const int64_t s1 = static_cast<int64_t>(shape_[axis1]);
    const int64_t s2 = static_cast<int64_t>(shape_[axis2]);
    const int64_t length = std::max<int64_t>(0, std::min(s1 + std::min<int64_t>(offset, 0), s2 - std::max<int64_t>(offset, 0)));
    ArrayShape shape;
    ArrayStrides strides;
    for (std::size_t k = 0; k < n; ++k) {
        if (k == axis1 || k == axis2) continue;
        shape.push_back(shape_[k]);
        strides.push_back(strides_[k]);
    }
    shape.push_back(static_cast<std::size_t>(length));
    strides.push_back(strides_[axis1] + strides_[axis2]);
    std::ptrdiff_t start = offset_;
    if (length > 0) {
        start += std::max<std::ptrdiff_t>(-offset, 0) * strides_[axis1];
        start += std::max<std::ptrdiff_t>(offset, 0) * strides_[axis2];
    }
    return Window(std::move(shape), std::move(strides), start, ArrayLayout::Dynamic).Copy();
}

template <class P>
StridedArray<P> StridedArray<P>::Roll(int32_t shift) const {
    Storage elements = Elements();
    const int64_t n = static_cast<int64_t>(elements.size());
    if (n == 0) return StridedArray(shape_, std::move(elements));
    const int64_t s = ((shift % n) + n) % n;
    std::rotate(elements.begin(), elements.begin() + (n - s), elements.end());
    return StridedArray(shape_, std::move(elements));
}

template <class P>
StridedArray<P> StridedArray<P>::Roll(int32_t shift, int32_t axis) const {
    const int64_t n = static_cast<int64_t>(ndim());
    const int64_t a = axis < 0 ? int64_t(axis) + n : axis;
    if (a < 0 || a >= n) throw std::runtime_error("axis is no within shape dimension.");
    const std::size_t ax = static_cast<std::size_t>(a);
    Storage source = Elements();
    const std::size_t length = shape_[ax];
    if (source.empty()) return StridedArray(shape_, std::move(source));
    // Row-major blocks: `outer` runs of `length` slices of `inner` elements.
    std::size_t inner = 1;
    for (std::size_t k = ax + 1; k < ndim(); ++k) inner *= shape_[k];
    const std::size_t outer = source.size() / (inner * length);
    const std::size_t s = static_cast<std::size_t>(((int64_t(shift) % int64_t(length)) + int64_t(length)) % int64_t(length));
    Storage out(source.size());
    for (std::size_t o = 0; o < outer; ++o)
        for (std::size_t i = 0; i < length; ++i)
            for (std::size_t in = 0; in < inner; ++in)
                out[(o * length + (i + s) % length) * inner + in] = std::move(source[(o * length + i) * inner + in]);
    return StridedArray(shape_, std::move(out));
}

}  // namespace tarvok
