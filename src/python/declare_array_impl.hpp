// Registration of the array and view classes, in the order that overload
// resolution depends on. Included by one unit per kind.
#pragma once

#include "array/einsum.hpp"
#include "python/constraint_factories.hpp"
#include "python/declare_array.hpp"

namespace tarvok::python {

template <class T>
struct TypeTag {
    using type = T;
};

namespace detail {

// Iterates the elements of a window of at most one axis, by reference.
template <class P>
struct ElementCursor {
    StridedArray<P> window;
    std::shared_ptr<const std::vector<std::ptrdiff_t>> positions;
    std::size_t i = 0;
    P& operator*() const { return window.at_offset((*positions)[i]); }
    ElementCursor& operator++() {
        ++i;
        return *this;
    }
    bool operator==(const ElementCursor& o) const { return i == o.i; }
    bool operator!=(const ElementCursor& o) const { return i != o.i; }
};

// Iterates the first axis of a window of two or more axes: item k is the
// next view level over the sub-array at k (a copy at the deepest level).
template <class P, int Level>
struct RowCursor {
    StridedArray<P> window;
    std::size_t i = 0;
    py::object operator*() const {
        SliceSpec s;
        s.kind = SliceSpec::Kind::Index;
        s.index = static_cast<std::ptrdiff_t>(i);
        return ArrayBinding<P, Level>::Rearranged(window.Sliced({s}));
    }
    RowCursor& operator++() {
        ++i;
        return *this;
    }
    bool operator==(const RowCursor& o) const { return i == o.i; }
    bool operator!=(const RowCursor& o) const { return i != o.i; }
};

// Normalised reduction axes: negative ones count from the end, once.
inline std::vector<std::size_t> ReductionAxes(const std::vector<int32_t>& given, std::size_t ndim) {
    std::vector<uint64_t> axes;
    for (int32_t a : given) axes.push_back(static_cast<uint64_t>(a < 0 ? int64_t(a) + int64_t(ndim) : int64_t(a)));
    for (std::size_t k = 1; k < axes.size(); ++k)
        if (axes[k] < axes[k - 1]) throw std::runtime_error("Reducing axes should be sorted.");
    for (std::size_t k = 1; k < axes.size(); ++k)
        if (axes[k] == axes[k - 1]) throw std::runtime_error("Reducing axes should not contain duplicates.");
    if (!axes.empty() && axes.back() >= ndim)
        throw std::runtime_error("Axis " + std::to_string(axes.back()) + " out of bounds for reduction.");
    return std::vector<std::size_t>(axes.begin(), axes.end());
}

}  // namespace detail

template <class P, int Level>
void DefineArrayMethods(py::module_& module, py::class_<PolyArrayLevel<P, Level>>& cls) {
    using B = ArrayBinding<P, Level>;
    using Self = typename B::Self;
    using Array = typename B::Array;
    using A = StridedArray<P>;
    using C = typename P::Coef;
    using V1 = PolyArrayView1<P>;
    using V2 = PolyArrayView2<P>;
    using V3 = PolyArrayView3<P>;
    constexpr bool deepest = B::deepest;
    constexpr bool is_int = B::is_int;
    const auto keep = py::keep_alive<0, 1>();
    auto new_array = [](A&& a) { return Array(std::move(a)); };

    // ---- constructors (array only) ----------------------------------------------
    if constexpr (Level == 0) {
        cls.def(py::init([](const Array& a) { return Array(a.Copy()); }))
            .def(py::init([](const py::tuple& shape) { return Array(A(ArgsToShape(shape))); }), py::arg("shape"))
            .def(py::init([](const py::iterable& object) { return Array(ArrayFromPyObject<P>(object)); }),
                 py::arg("object"))
            .def(py::init([](const py::args& args) { return Array(A(ArgsToShape(args))); }));
    }

    // ---- properties ---------------------------------------------------------------------
    cls.def_property_readonly("data",
                              [](py::object self) -> py::object {
                                  const Self& a = self.cast<const Self&>();
                                  if (a.empty()) return py::none();
                                  return ElementReference(a, a.offset(), self);
                              })
        .def_property_readonly("size", [](const Self& a) { return a.size(); })
        .def_property_readonly("itemsize", [](const Self&) { return sizeof(P); })
        .def_property_readonly("ndim", [](const Self& a) { return a.ndim(); })
        .def_property_readonly("strides", [](const Self& a) { return py::tuple(py::cast(a.strides())); });
    if constexpr (Level == 0) {
        cls.def_property(
            "shape", [](const Self& a) { return py::tuple(py::cast(a.shape())); },
            [](Self& a, const std::vector<int32_t>& extents) { a.Reshape(extents); });
    } else {
        cls.def_property_readonly("shape", [](const Self& a) { return py::tuple(py::cast(a.shape())); });
    }
    cls.def_property_readonly("isview", [](const Self&) { return Level != 0; });

    // ---- transposition and views -------------------------------------------------------------
    if constexpr (!deepest) {
        cls.def_property_readonly("T", py::cpp_function([](const Self& a) { return B::NextLevel(a.Transposed()); }, keep));
        cls.def("transpose", [](const Self& a) { return B::NextLevel(a.Transposed()); }, keep)
            .def(
                "transpose", [](const Self& a, const py::tuple& axes) { return B::NextLevel(a.Transposed(ArgsToAxes(axes))); },
                py::arg("axes"), keep)
            .def(
                "transpose", [](const Self& a, const py::args& args) { return B::NextLevel(a.Transposed(ArgsToAxes(args))); },
                keep)
            .def("view", [](const Self& a) { return B::NextLevel(a.Sliced({})); }, keep);
    } else {
        cls.def_property_readonly("T", [](const Self& a) { return B::Rearranged(a.Transposed()); });
        cls.def("transpose", [](const Self& a) { return B::Rearranged(a.Transposed()); })
            .def(
                "transpose", [](const Self& a, const py::tuple& axes) { return B::Rearranged(a.Transposed(ArgsToAxes(axes))); },
                py::arg("axes"))
            .def("transpose", [](const Self& a, const py::args& args) { return B::Rearranged(a.Transposed(ArgsToAxes(args))); })
            .def("view", [](const Self&) -> py::object { throw std::runtime_error("Nested array view too deep"); });
    }

    // ---- copies and shape ----------------------------------------------------------------------
    cls.def("copy", [new_array](const Self& a) { return new_array(a.Copy()); })
        .def(
            "diagonal",
            [new_array](const Self& a, int32_t offset, std::size_t axis1, std::size_t axis2) {
                return new_array(a.Diagonal(offset, axis1, axis2));
            },
            py::arg("offset") = 0, py::arg("axis1") = 0, py::arg("axis2") = 1)
        .def("fill", [](const Self& a, const P& value) { a.ForEach([&](P& e) { e = value; }); }, py::arg("value"))
        .def(
            "fill", [](const Self& a, int value) { a.ForEach([v = ConstantPoly<P>(value)](P& e) { e = v; }); },
            py::arg("value"))
        .def(
            "fill", [](const Self& a, double value) { a.ForEach([v = ConstantPoly<P>(value)](P& e) { e = v; }); },
            py::arg("value"))
        .def("flatten", [new_array](const Self& a) { return new_array(A({a.size()}, a.Elements())); })
        .def("ravel", [new_array](const Self& a) { return new_array(A({a.size()}, a.Elements())); })
        .def("roll", [new_array](const Self& a, int32_t shift) { return new_array(a.Roll(shift)); }, py::arg("shift"))
        .def(
            "roll", [new_array](const Self& a, int32_t shift, int32_t axis) { return new_array(a.Roll(shift, axis)); },
            py::arg("shift"), py::arg("axis"))
        .def(
            "reshape",
            [new_array](const Self& a, const std::vector<int32_t>& shape) {
                A r = a.Copy();
                r.Reshape(shape);
                return new_array(std::move(r));
            },
            py::arg("shape"))
        .def("reshape", [new_array](const Self& a, const py::args& args) {
            A r = a.Copy();
            r.Reshape(ArgsToAxes(args));
            return new_array(std::move(r));
        });

    // Sums along axes: a polynomial when no axis remains.
    auto sum_axes = [](const Self& a, const std::vector<int32_t>& axes) -> py::object {
        A r = axes.empty() ? a.Copy() : SumAxes(a, detail::ReductionAxes(axes, a.ndim()));
        if (r.ndim() == 0) return py::cast(std::move(r.at_offset(r.offset())));
        return py::cast(Array(std::move(r)));
    };
    cls.def("sum", [](const Self& a) { return SumAll<P>(a); })
        .def(
            "sum", [sum_axes](const Self& a, int32_t axis) { return sum_axes(a, {axis}); }, py::arg("axis"))
        .def(
            "sum", [sum_axes](const Self& a, const py::tuple& axis) { return sum_axes(a, ArgsToAxes(axis)); },
            py::arg("axis"));

    // ---- export ---------------------------------------------------------------------------------------
    cls.def("tolist",
            [](const Self& a) {
                if (a.ndim() == 0 || a.empty()) return py::list();
                std::vector<py::list> open(a.ndim());
                std::vector<std::size_t> count(a.ndim(), 0);
                const std::size_t last = a.ndim() - 1;
                a.ForEach([&](const P& e) {
                    open[last].append(py::cast(P(e)));
                    ++count[last];
                    for (std::size_t ax = last; ax > 0 && count[ax] == a.shape()[ax]; --ax) {
                        open[ax - 1].append(open[ax]);
                        open[ax] = py::list();
                        count[ax] = 0;
                        ++count[ax - 1];
                    }
                });
                return open[0];
            })
        .def("numpy",
             [](const Self& a) {
                 std::vector<C> values;
                 values.reserve(a.size());
                 a.ForEach([&](const P& e) {
                     if (!e.IsNumber()) throw std::bad_cast();
                     values.push_back(e.constant());
                 });
                 return OwningNumpy(std::move(values), a.shape());
             })
        .def("__len__", [](const Self& a) { return a.ndim() == 0 ? std::size_t(0) : a.shape()[0]; });

    // ---- indexing ---------------------------------------------------------------------------------
    cls.def("__getitem__", [](const Self& a, int32_t i) { return B::template GetItemInts<1>(a, {i}); }, keep)
        .def("__getitem__", [](const Self& a, int32_t i, int32_t j) { return B::template GetItemInts<2>(a, {i, j}); }, keep)
        .def(
            "__getitem__",
            [](const Self& a, int32_t i, int32_t j, int32_t k) { return B::template GetItemInts<3>(a, {i, j, k}); }, keep)
        .def("__getitem__", [](const Self& a, const py::tuple& key) { return B::GetItem(a, ParseIndexTuple(key, a.shape())); },
             keep)
        .def("__getitem__", [](const Self& a, const py::slice& key) { return B::GetItem(a, ParseIndexTuple(key, a.shape())); },
             keep);

    // Assignment: eight value kinds, each with the key forms tuple, slice and
    // any object. `make` turns the Python value into a polynomial or an array.
    auto set_poly = [&cls, keep](auto tag, auto make) {
        using Value = typename decltype(tag)::type;
        cls.def("__setitem__", [make](const Self& a, const py::tuple& key, Value v) {
            return B::SetItemFromPoly(a, ParseIndexTuple(key, a.shape()), make(v));
        }, keep);
        cls.def("__setitem__", [make](const Self& a, const py::slice& key, Value v) {
            return B::SetItemFromPoly(a, ParseIndexTuple(key, a.shape()), make(v));
        }, keep);
        cls.def("__setitem__", [make](const Self& a, const py::object& key, Value v) {
            return B::SetItemFromPoly(a, ParseIndexTuple(key, a.shape()), make(v));
        }, keep);
    };
    // An array value is converted before the key is looked at.
    auto set_array = [&cls, keep](auto tag, auto make) {
        using Value = typename decltype(tag)::type;
        cls.def("__setitem__", [make](const Self& a, const py::tuple& key, Value v) {
            const A value = make(v);
            B::CheckKeyCount(a, key.size());
            return B::SetItemFromArray(a, ParseIndexTuple(key, a.shape()), value);
        }, keep);
        cls.def("__setitem__", [make](const Self& a, const py::slice& key, Value v) {
            const A value = make(v);
            B::CheckKeyCount(a, 1);
            return B::SetItemFromArray(a, ParseIndexTuple(key, a.shape()), value);
        }, keep);
        cls.def("__setitem__", [make](const Self& a, const py::object& key, Value v) {
            const A value = make(v);
            B::CheckKeyCount(a, 1);
            return B::SetItemFromArray(a, ParseIndexTuple(key, a.shape()), value);
        }, keep);
    };
    auto window = [](const A& v) { return v; };
    set_poly(TypeTag<const P&>{}, [](const P& p) -> const P& { return p; });
    set_array(TypeTag<const Array&>{}, window);
    set_array(TypeTag<const V1&>{}, window);
    set_array(TypeTag<const V2&>{}, window);
    set_array(TypeTag<const V3&>{}, window);
    set_array(TypeTag<const py::iterable&>{}, [](const py::iterable& v) { return ArrayFromPyObject<P>(v); });
    set_poly(TypeTag<double>{}, [](double v) { return ConstantPoly<P>(v); });
    set_poly(TypeTag<int>{}, [](int v) { return ConstantPoly<P>(v); });

    // ---- arithmetic and logical operators ----------------------------------------------------------------
    // Forward operators take a polynomial, the four array classes, any
    // iterable and the scalar kinds; reflected ones a polynomial, an iterable
    // and the scalars. `Scalar` lists the scalar operand types in order.
    using Ops = ElementOps<P>;
    auto def_op = [&cls, new_array](const char* name, auto op, auto... scalars) {
        cls.def(name, [op, new_array](const Self& a, const P& x) { return new_array(B::WithPoly(a, x, op)); },
                py::is_operator());
        cls.def(name, [op, new_array](const Self& a, const Array& b) { return new_array(B::WithArray(a, b, op)); },
                py::is_operator());
        cls.def(name, [op, new_array](const Self& a, const V1& b) { return new_array(B::WithArray(a, b, op)); },
                py::is_operator());
        cls.def(name, [op, new_array](const Self& a, const V2& b) { return new_array(B::WithArray(a, b, op)); },
                py::is_operator());
        cls.def(name, [op, new_array](const Self& a, const V3& b) { return new_array(B::WithArray(a, b, op)); },
                py::is_operator());
        cls.def(name,
                [op, new_array](const Self& a, const py::iterable& b) {
                    return new_array(B::WithArray(a, ArrayFromPyObject<P>(b), op));
                },
                py::is_operator());
        (cls.def(name,
                 [op, new_array](const Self& a, decltype(scalars) x) {
                     return new_array(B::WithPoly(a, ConstantPoly<P>(x), op));
                 },
                 py::is_operator()),
         ...);
    };
    auto def_rop = [&cls, new_array](const char* name, auto op, auto... scalars) {
        cls.def(name, [op, new_array](const Self& a, const P& x) { return new_array(B::WithPoly(a, x, op)); },
                py::is_operator());
        cls.def(name,
                [op, new_array](const Self& a, const py::iterable& b) {
                    return new_array(B::WithArray(a, ArrayFromPyObject<P>(b), op));
                },
                py::is_operator());
        (cls.def(name,
                 [op, new_array](const Self& a, decltype(scalars) x) {
                     return new_array(B::WithPoly(a, ConstantPoly<P>(x), op));
                 },
                 py::is_operator()),
         ...);
    };
    auto def_iop = [&cls, keep](const char* name, auto op, auto... scalars) {
        auto store = [](py::object self, A&& r) { return B::InPlace(self, std::move(r)); };
        cls.def(name, [op, store](py::object self, const P& x) { return store(self, B::WithPoly(self.cast<const Self&>(), x, op)); },
                py::is_operator());
        cls.def(name, [op, store](py::object self, const Array& b) { return store(self, B::WithArray(self.cast<const Self&>(), b, op)); },
                py::is_operator());
        cls.def(name, [op, store](py::object self, const V1& b) { return store(self, B::WithArray(self.cast<const Self&>(), b, op)); },
                py::is_operator());
        cls.def(name, [op, store](py::object self, const V2& b) { return store(self, B::WithArray(self.cast<const Self&>(), b, op)); },
                py::is_operator());
        cls.def(name, [op, store](py::object self, const V3& b) { return store(self, B::WithArray(self.cast<const Self&>(), b, op)); },
                py::is_operator());
        cls.def(name,
                [op, store](py::object self, const py::iterable& b) {
                    const A value = ArrayFromPyObject<P>(b);
                    return store(self, B::WithArray(self.cast<const Self&>(), value, op));
                },
                py::is_operator());
        (cls.def(name,
                 [op, store](py::object self, decltype(scalars) x) {
                     return store(self, B::WithPoly(self.cast<const Self&>(), ConstantPoly<P>(x), op));
                 },
                 py::is_operator()),
         ...);
    };

    def_op("__add__", &Ops::Add, double{}, int{});
    def_rop("__radd__", &Ops::Add, double{}, int{});
    def_iop("__iadd__", &Ops::Add, double{}, int{});
    def_op("__sub__", &Ops::Sub, double{}, int{});
    def_rop("__rsub__", &Ops::RSub, double{}, int{});
    def_iop("__isub__", &Ops::Sub, double{}, int{});
    def_op("__mul__", &Ops::Mul, double{}, int{});
    def_rop("__rmul__", &Ops::Mul, double{}, int{});
    def_iop("__imul__", &Ops::Mul, double{}, int{});

    // Division by numbers only: a real divisor, or an iterable of them.
    auto divide = [](const A& a, const StridedArray<double>& d) {
        return Zip<P>(a, d, [](const P& e, double x) { return Ops::Div(e, x); });
    };
    auto divide_by = [](const A& a, double d) { return Map<P>(a, [d](const P& e) { return Ops::Div(e, d); }); };
    cls.def("__truediv__", [divide, new_array](const Self& a, const py::iterable& d) {
           return new_array(divide(a, NumberArrayFromIterable(d)));
       }, py::is_operator())
        .def("__truediv__", [divide_by, new_array](const Self& a, double d) { return new_array(divide_by(a, d)); },
             py::is_operator())
        .def("__itruediv__", [divide](py::object self, const py::iterable& d) {
            const StridedArray<double> divisors = NumberArrayFromIterable(d);
            return B::InPlace(self, divide(self.cast<const Self&>(), divisors));
        }, py::is_operator())
        .def("__itruediv__", [divide_by](py::object self, double d) {
            return B::InPlace(self, divide_by(self.cast<const Self&>(), d));
        }, py::is_operator());

    // Floor division: the integer kinds divide every coefficient; the real
    // kinds refuse.
    auto floor_divide = [](const A& a, const StridedArray<double>& d) -> A {
        if constexpr (is_int) {
            return Zip<P>(a, d, [](const P& e, double x) { return FloorDiv(e, coef::TruncateToInt(x)); });
        } else {
            (void)a;
            (void)d;
            throw std::runtime_error("not implemented");
        }
    };
    auto floor_divide_by = [](const A& a, int d) -> A {
        if constexpr (is_int) {
            return Map<P>(a, [d](const P& e) { return FloorDiv(e, d); });
        } else {
            (void)a;
            (void)d;
            throw std::runtime_error("not implemented");
        }
    };
    cls.def("__floordiv__", [floor_divide, new_array](const Self& a, const py::iterable& d) {
           return new_array(floor_divide(a, NumberArrayFromIterable(d)));
       }, py::is_operator())
        .def("__floordiv__", [floor_divide_by, new_array](const Self& a, int d) { return new_array(floor_divide_by(a, d)); },
             py::is_operator())
        .def("__ifloordiv__", [floor_divide](py::object self, const py::iterable& d) {
            const StridedArray<double> divisors = NumberArrayFromIterable(d);
            return B::InPlace(self, floor_divide(self.cast<const Self&>(), divisors));
        }, py::is_operator())
        .def("__ifloordiv__", [floor_divide_by](py::object self, int d) {
            return B::InPlace(self, floor_divide_by(self.cast<const Self&>(), d));
        }, py::is_operator());

    if constexpr (B::is_binary) {
        def_op("__and__", &Ops::And, bool{});
        def_rop("__rand__", &Ops::And, bool{});
        def_iop("__iand__", &Ops::And, bool{});
        def_op("__or__", &Ops::Or, bool{});
        def_rop("__ror__", &Ops::Or, bool{});
        def_iop("__ior__", &Ops::Or, bool{});
        def_op("__xor__", &Ops::Xor, bool{});
        def_rop("__rxor__", &Ops::Xor, bool{});
        def_iop("__ixor__", &Ops::Xor, bool{});
        cls.def("__invert__", [new_array](const Self& a) {
            return new_array(Map<P>(a, [](const P& e) { return C(1) - e; }));
        }, py::is_operator());
    }
    auto checked_exponent = [](int n) {
        if (n < 0) throw std::invalid_argument("exponent value must be greater than or equal to 0");
        return static_cast<uint64_t>(n);
    };
    cls.def("__pow__", [checked_exponent, new_array](const Self& a, int n) {
        const uint64_t e = checked_exponent(n);
        return new_array(Map<P>(a, [e](const P& x) { return pow(x, e); }));
    });
    cls.def("__ipow__", [checked_exponent](py::object self, int n) {
        const uint64_t e = checked_exponent(n);
        return B::InPlace(self, Map<P>(self.cast<const Self&>(), [e](const P& x) { return pow(x, e); }));
    });

    // ---- comparisons --------------------------------------------------------------------------------
    for (bool negate : {false, true}) {
        const char* name = negate ? "__ne__" : "__eq__";
        auto with_poly = [negate](const A& a, const P& x) {
            return BoolArrayToNumpy(Map<uint8_t>(a, [&](const P& e) { return uint8_t((e == x) != negate); }));
        };
        auto with_array = [negate](const A& a, const A& b) {
            return BoolArrayToNumpy(
                Zip<uint8_t>(a, b, [&](const P& e, const P& f) { return uint8_t((e == f) != negate); }));
        };
        cls.def(name, [with_poly](const Self& a, const P& x) { return with_poly(a, x); }, py::is_operator())
            .def(name, [with_array](const Self& a, const Array& b) { return with_array(a, b); }, py::is_operator())
            .def(name, [with_array](const Self& a, const V1& b) { return with_array(a, b); }, py::is_operator())
            .def(name, [with_array](const Self& a, const V2& b) { return with_array(a, b); }, py::is_operator())
            .def(name, [with_array](const Self& a, const V3& b) { return with_array(a, b); }, py::is_operator())
            .def(name, [with_array](const Self& a, const py::iterable& b) {
                return with_array(a, ArrayFromPyObject<P>(b));
            }, py::is_operator())
            .def(name, [with_poly](const Self& a, double x) { return with_poly(a, ConstantPoly<P>(x)); },
                 py::is_operator())
            .def(name, [with_poly](const Self& a, int x) { return with_poly(a, ConstantPoly<P>(x)); },
                 py::is_operator());
    }

    // ---- unary operators, numbers, iteration, text -------------------------------------------------------
    if constexpr (Level == 0) {
        cls.def("__pos__", [new_array](const Self& a) { return new_array(a.Copy()); });
    } else {
        cls.def("__pos__", [](const Self& a) { return Self(static_cast<const A&>(a)); }, keep);
    }
    cls.def("__neg__", [new_array](const Self& a) { return new_array(Map<P>(a, [](const P& e) { return e * -1; })); })
        .def("__index__", [](const Self& a) { return coef::To<int>(ScalarValue<P>(a)); })
        .def("__int__", [](const Self& a) { return coef::To<int>(ScalarValue<P>(a)); })
        .def("__float__", [](const Self& a) { return static_cast<double>(ScalarValue<P>(a)); });
    cls.def(
        "__iter__",
        [](const Self& a) -> py::iterator {
            if (a.ndim() <= 1) {
                auto positions = std::make_shared<std::vector<std::ptrdiff_t>>();
                a.ForEachOffset([&](std::ptrdiff_t pos) { positions->push_back(pos); });
                const A window(a);
                detail::ElementCursor<P> first{window, positions, 0};
                detail::ElementCursor<P> last{window, positions, positions->size()};
                return py::make_iterator<py::return_value_policy::reference_internal>(first, last);
            }
            detail::RowCursor<P, Level> first{a, 0};
            detail::RowCursor<P, Level> last{a, a.shape()[0]};
            return py::make_iterator<py::return_value_policy::move>(first, last);
        },
        keep);
    auto text = [](const Self& a) {
        const std::string s = ArrayText<P>(a);
        PyObject* str = PyUnicode_DecodeLatin1(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr);
        if (!str) throw py::error_already_set();
        return py::reinterpret_steal<py::str>(str);
    };
    cls.def("__repr__", text).def("__str__", text);

    // ---- decoding ------------------------------------------------------------------------------------
    using ValueMap = std::unordered_map<uint32_t, int>;
    auto decode_dict = [](const Self& a, const ValueMap& values, int fallback) {
        return ElementValues(a, [&](uint32_t i) {
            auto it = values.find(i);
            return it == values.end() ? fallback : it->second;
        });
    };
    auto decode_partial = [new_array](const Self& a, const ValueMap& values, py::none) {
        IndexValueMap map;
        for (const auto& [k, v] : values) map.emplace(k, v);
        return new_array(Map<P>(a, [&](const P& e) { return e.Replace(map); }));
    };
    auto decode_list = [](const Self& a, const std::vector<int>& values, int fallback) {
        return ElementValues(a, [&](uint32_t i) { return i < values.size() ? values[i] : fallback; });
    };
    cls.def("decode", decode_dict, py::arg("solution"), py::arg("default") = 1)
        .def("decode", decode_partial, py::arg("solution"), py::arg("default"))
        .def("decode", decode_list, py::arg("solution"), py::arg("default") = 1);
    module.def("decode_solution", decode_dict, py::arg("array"), py::arg("solution"), py::arg("default") = 1);
    module.def("decode_solution", decode_partial, py::arg("array"), py::arg("solution"), py::arg("default"));
    module.def("decode_solution", decode_list, py::arg("array"), py::arg("solution"), py::arg("default") = 1);

    cls.attr("__array_priority__") = 10;

    // ---- module reductions over the whole array ----------------------------------------------------
    module.def("sum_poly", [](const Self& a) { return FoldList<SumFold>(a.Elements()); });
    module.def("pair_sum", [](const Self& a) { return PairSumList(a.Elements()); });
    module.def("product", [](const Self& a) { return FoldList<ProductFold>(a.Elements()); });
    if constexpr (B::is_binary) {
        module.def("union", [](const Self& a) { return FoldList<UnionFold>(a.Elements()); });
        module.def("intersection", [](const Self& a) { return FoldList<IntersectionFold>(a.Elements()); });
        module.def("symmetric_difference", [](const Self& a) { return FoldList<SymmetricDifferenceFold>(a.Elements()); });
    }
}

template <class M, class C>
void DeclarePolyArrays(py::module_& module, py::module_& constraint, const std::string& name) {
    using P = Poly<M, C>;
    py::class_<PolyArray<P>> array(module, name.c_str());
    py::class_<PolyArrayView1<P>> view1(module, (name + "View1").c_str());
    py::class_<PolyArrayView2<P>> view2(module, (name + "View2").c_str());
    py::class_<PolyArrayView3<P>> view3(module, (name + "View3").c_str());
    // The constraint factories take the sum of the elements; each class
    // chains its overloads right after its own declaration.
    auto sum = [](const StridedArray<P>& a) { return SumAll<P>(a); };
    DefineArrayMethods<P, 0>(module, array);
    DeclareConstraintFactories<P, PolyArrayLevel<P, 0>>(constraint, sum, false);
    DefineArrayMethods<P, 1>(module, view1);
    DeclareConstraintFactories<P, PolyArrayLevel<P, 1>>(constraint, sum, false);
    DefineArrayMethods<P, 2>(module, view2);
    DeclareConstraintFactories<P, PolyArrayLevel<P, 2>>(constraint, sum, false);
    DefineArrayMethods<P, 3>(module, view3);
    DeclareConstraintFactories<P, PolyArrayLevel<P, 3>>(constraint, sum, false);
    DeclareListForms<M, C>(module);
}

}  // namespace tarvok::python
