// N-dimensional arrays of polynomials and their strided views.
//
// Design note. An array and every view of it are the same C++ type: a window
// (shape, strides, offset, layout) on element storage that is shared through
// a shared_ptr. A view therefore keeps the elements it reads alive on its own,
// whatever happens to the array it was taken from: an in-place operation that
// changes an array's shape gives the array new storage and leaves existing
// views (and element references handed to Python) on the old one, never on
// freed memory. The four Python classes of a kind (the array and its three view
// levels) are distinct C++ types only for the binding layer (see
// `PolyArrayLevel`); every algorithm is written once, over `StridedArray`.
//
// Strides are counted in elements, row-major, with stride 0 on axes of extent
// 1, and an offset into the storage; iteration is always in row-major order of
// the window.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarvok {

using ArrayShape = std::vector<std::size_t>;
using ArrayStrides = std::vector<std::ptrdiff_t>;

enum class ArrayLayout { RowMajor, ColumnMajor, Dynamic };

// One entry of a view's index list (numpy's basic indexing).
struct SliceSpec {
    enum class Kind { Index, All, Range, NewAxis, Ellipsis };
    Kind kind = Kind::All;
    std::ptrdiff_t index = 0;  // Kind::Index, already in 0 .. size-1
    std::optional<int32_t> start, stop;
    int32_t step = 1;  // Kind::Range
};

// Element count of a shape; shapes whose count does not fit in 64 bits are
// refused instead of wrapping into a small allocation.
inline std::size_t ShapeSize(const ArrayShape& shape) {
    std::size_t n = 1;
    for (std::size_t e : shape) {
        if (e != 0 && n > std::numeric_limits<std::size_t>::max() / e)
            throw std::invalid_argument("array is too big: the number of elements overflows");
        n *= e;
    }
    return n;
}

inline ArrayStrides RowMajorStrides(const ArrayShape& shape) {
    ArrayStrides strides(shape.size());
    std::ptrdiff_t s = 1;
    for (std::size_t k = shape.size(); k-- > 0;) {
        strides[k] = shape[k] == 1 ? 0 : s;
        s *= static_cast<std::ptrdiff_t>(shape[k]);
    }
    return strides;
}

template <class P>
class StridedArray {
public:
    using value_type = P;
    using Storage = std::vector<P>;

    // A new row-major array of the shape; every element the zero polynomial.
    explicit StridedArray(ArrayShape shape = {})
        : storage_(std::make_shared<Storage>(ShapeSize(shape))),
          shape_(std::move(shape)),
          strides_(RowMajorStrides(shape_)) {}

    // A new row-major array over the given elements (row-major order).
    StridedArray(ArrayShape shape, Storage&& elements)
        : storage_(std::make_shared<Storage>(std::move(elements))),
          shape_(std::move(shape)),
          strides_(RowMajorStrides(shape_)) {
        if (storage_->size() != ShapeSize(shape_))
            throw std::logic_error("element count does not match the shape");
    }

    const ArrayShape& shape() const noexcept { return shape_; }
    const ArrayStrides& strides() const noexcept { return strides_; }
    std::ptrdiff_t offset() const noexcept { return offset_; }
    ArrayLayout layout() const noexcept { return layout_; }
    std::size_t ndim() const noexcept { return shape_.size(); }
    std::size_t size() const { return ShapeSize(shape_); }
    bool empty() const { return size() == 0; }

    const std::shared_ptr<Storage>& storage() const noexcept { return storage_; }
    P& at_offset(std::ptrdiff_t pos) const { return (*storage_)[static_cast<std::size_t>(pos)]; }

    // True when the window covers its storage exactly, in row-major order.
    bool IsContiguous() const {
        return offset_ == 0 && storage_->size() == size() && strides_ == RowMajorStrides(shape_);
    }

    // Calls f(storage position) for every element of the window, row-major.
    template <class F>
    void ForEachOffset(F&& f) const {
        const std::size_t n = ndim();
        const std::size_t count = size();
        if (count == 0) return;
        if (IsContiguous()) {
            for (std::size_t k = 0; k < count; ++k) f(static_cast<std::ptrdiff_t>(k));
            return;
        }
        std::vector<std::size_t> index(n, 0);
        std::ptrdiff_t pos = offset_;
        for (std::size_t k = 0; k < count; ++k) {
            f(pos);
            for (std::size_t a = n; a-- > 0;) {
                if (++index[a] < shape_[a]) {
                    pos += strides_[a];
                    break;
                }
                index[a] = 0;
                pos -= strides_[a] * static_cast<std::ptrdiff_t>(shape_[a] - 1);
            }
        }
    }

    template <class F>
    void ForEach(F&& f) const {
        ForEachOffset([&](std::ptrdiff_t pos) { f(at_offset(pos)); });
    }

    // The elements of the window, copied, in row-major order.
    Storage Elements() const {
        Storage out;
        out.reserve(size());
        ForEach([&](const P& p) { out.push_back(p); });
        return out;
    }

    // A new row-major array holding copies of the window's elements.
    StridedArray Copy() const { return StridedArray(shape_, Elements()); }

    // Another window on the same storage.
    StridedArray Window(ArrayShape shape, ArrayStrides strides, std::ptrdiff_t offset,
                        ArrayLayout layout) const {
        StridedArray w(*this);
        w.shape_ = std::move(shape);
        w.strides_ = std::move(strides);
        w.offset_ = offset;
        w.layout_ = layout;
        return w;
    }

    // ---- windows ------------------------------------------------------------

    StridedArray Transposed() const;
    // Axis k of the result is axis perm[k]; a permutation must name every axis
    // exactly once.
    StridedArray Transposed(const std::vector<int32_t>& perm) const;
    StridedArray Sliced(const std::vector<SliceSpec>& slices) const;

    // ---- shape ----------------------------------------------------------------

    // Gives a row-major array a new shape in place; -1 infers one extent.
    void Reshape(const std::vector<int32_t>& extents);
    StridedArray Diagonal(int32_t offset, std::size_t axis1, std::size_t axis2) const;
    StridedArray Roll(int32_t shift) const;
    StridedArray Roll(int32_t shift, int32_t axis) const;

    // Replaces the whole array (shape, strides and storage) by a new one. The
    // old storage stays alive for views that still refer to it.
    void Replace(StridedArray&& other) { *this = std::move(other); }

protected:
    std::shared_ptr<Storage> storage_;
    ArrayShape shape_;
    ArrayStrides strides_;
    std::ptrdiff_t offset_ = 0;
    ArrayLayout layout_ = ArrayLayout::RowMajor;
};

// The distinct C++ type of each Python class of a kind: level 0 is the array,
// levels 1 to 3 its views. They add nothing to the window.
//
// Copying an array (level 0) copies its elements, so that no copy the binding
// layer makes can alias two arrays; copying a view copies the window.
template <class P, int Level>
struct PolyArrayLevel : StridedArray<P> {
    static constexpr int level = Level;
    PolyArrayLevel() = default;
    explicit PolyArrayLevel(StridedArray<P> a) : StridedArray<P>(std::move(a)) {}
    PolyArrayLevel(const PolyArrayLevel& other)
        : StridedArray<P>(Level == 0 ? other.Copy() : static_cast<const StridedArray<P>&>(other)) {}
    PolyArrayLevel(PolyArrayLevel&&) noexcept = default;
    PolyArrayLevel& operator=(const PolyArrayLevel& other) {
        if (this != &other) static_cast<StridedArray<P>&>(*this) = PolyArrayLevel(other);
        return *this;
    }
    PolyArrayLevel& operator=(PolyArrayLevel&&) noexcept = default;
};

template <class P>
using PolyArray = PolyArrayLevel<P, 0>;
template <class P>
using PolyArrayView1 = PolyArrayLevel<P, 1>;
template <class P>
using PolyArrayView2 = PolyArrayLevel<P, 2>;
template <class P>
using PolyArrayView3 = PolyArrayLevel<P, 3>;

// Numpy broadcasting of two shapes; RuntimeError when they do not fit.
inline ArrayShape BroadcastShapes(const ArrayShape& a, const ArrayShape& b) {
    const std::size_t n = std::max(a.size(), b.size());
    ArrayShape r(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t ea = k < n - a.size() ? 1 : a[k - (n - a.size())];
        const std::size_t eb = k < n - b.size() ? 1 : b[k - (n - b.size())];
        if (ea == eb || eb == 1) {
            r[k] = ea;
        } else if (ea == 1) {
            r[k] = eb;
        } else {
            throw std::runtime_error("Incompatible dimension of arrays, compile in DEBUG for more info");
        }
    }
    return r;
}

// The window of `a` stretched to `shape` (which `a` broadcasts to): stride 0
// on the axes that `a` lacks or has with extent 1.
template <class P>
StridedArray<P> BroadcastWindow(const StridedArray<P>& a, const ArrayShape& shape) {
    const std::size_t n = shape.size();
    const std::size_t lead = n - a.ndim();
    ArrayStrides strides(n, 0);
    for (std::size_t k = lead; k < n; ++k)
        strides[k] = a.shape()[k - lead] == 1 ? 0 : a.strides()[k - lead];
    return a.Window(shape, std::move(strides), a.offset(), ArrayLayout::Dynamic);
}

}  // namespace tarvok
