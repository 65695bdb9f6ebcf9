"""Declaration of the matrix classes and convert_to_matrix: names, class and
method docstrings filled per kind from their templates, the
docstring attached to one overload only, overload counts and order, keyword
names, and the instance rules (no __dict__, subclassable, unhashable)."""

import pytest

import morvane
from matrix_kinds import example, kinds

FILL = {
    #          %1%       %2%    %3%  %4%        %6%
    "Binary": ("Binary", "", "q", ".000000", ".0"),
    "BinaryInt": ("Binary", "Int", "q", "", ""),
    "Ising": ("Ising", "", "s", ".000000", ".0"),
    "IsingInt": ("Ising", "Int", "s", "", ""),
}

QUBO_ENERGY = ":math:`q^{T} Q q`"
ISING_ENERGY = (":math:`s^{\\mathrm{T}} J s  - \\mathrm{Tr}J + s^{\\mathrm{T}} \\cdot "
                "\\operatorname{diag} J`")


def example_lines(kind_word, infix):
    return (f"    >>> from morvane import {kind_word}{infix}Matrix\n"
            f"    >>> m = {kind_word}{infix}Matrix(3)\n"
            "    >>> m[0, 1] = 1\n"
            "    >>> m[0, 2] = 2\n"
            "    >>> m[1, 2] = 3\n"
            "    >>> m\n"
            "    [[0, 1, 2],\n"
            "     [0, 0, 3],\n"
            "     [0, 0, 0]]\n")


def test_module_attributes():
    for name in ("BinaryMatrix", "BinaryIntMatrix", "IsingMatrix", "IsingIntMatrix"):
        cls = getattr(morvane, name)
        assert cls.__name__ == name
        assert cls.__module__ == "morvane"
    assert callable(morvane.convert_to_matrix)


@kinds()
def test_class_docstring(kind):
    first = {
        "Binary": "Upper triangular matrix representation of QUBO model with real coefficients.",
        "BinaryInt": "Upper triangular matrix representation of QUBO model with integer coefficients.",
        "Ising": "Upper triangular matrix representation of the Ising model with real coefficients.",
        "IsingInt": "Upper triangular matrix representation of the Ising model with integer coefficients.",
    }[kind.name]
    doc = kind.cls.__doc__
    assert doc.startswith(first + "\n\n    The ")
    assert ("The QUBO model will be the form of :math:`y = \\min_q q^{T} Q q`" in doc) is kind.binary
    assert doc.endswith(
        "            * Floor Division: ``a // b`` (:func:`__floordiv__`, :func:`__rfloordiv__`,"
        " :func:`__ifloordiv__`)\n")
    assert "%" not in doc


@kinds()
def test_init_docstring(kind):
    word, infix, *_ = FILL[kind.name]
    assert kind.cls.__init__.__doc__ == (
        "__init__(size)\n"
        "Returns a zero-matirx with specified size.\n"
        "\n"
        "Args:\n"
        "    size (:obj:`int`): Size of the matrix.\n"
        "\n"
        ".. admonition:: Example\n"
        "\n" + example_lines(word, infix))


@kinds()
def test_evaluate_docstring(kind):
    word, infix, letter, _, suffix = FILL[kind.name]
    energy = QUBO_ENERGY if kind.binary else ISING_ENERGY
    assert kind.cls.evaluate.__doc__ == (
        "evaluate(self , object)\n"
        f"Evaluates the matrix with array `{letter}`.\n"
        "\n"
        "Args:\n"
        "    object: array-like.\n"
        "        The size of arary `object` should be equal to the matrix size.\n"
        "\n"
        "Returns:\n"
        f"    {energy}\n"
        "\n"
        ".. admonition:: Example\n"
        "\n" + example_lines(word, infix) +
        "    >>> m.evaluate([0, 1, 1])\n"
        f"    3{suffix}\n")


@kinds()
def test_to_poly_docstring_example(kind):
    word, infix, letter, decimals, _ = FILL[kind.name]
    doc = kind.cls.to_Poly.__doc__
    assert f"Converts the matrix to :class:`{word}{infix}Poly`." in doc
    assert doc.endswith(
        "    >>> m.to_Poly()\n"
        f"    {letter}_0 {letter}_1 + 2{decimals} {letter}_0 {letter}_2 + "
        f"3{decimals} {letter}_1 {letter}_2\n\n")


@kinds()
def test_conversion_docstring_examples(kind):
    to_ising = {
        "Binary": "([[0.75, 0.25, 0.5],\n     [0, 1, 0.75],\n     [0, 0, 1.25]], 1.5)",
        "BinaryInt": "([[0, 0, 0],\n     [0, 0, 0],\n     [0, 0, 0]], 0)",
        "Ising": "([[0, 1, 2],\n     [0, 0, 3],\n     [0, 0, 0]], 0.0)",
        "IsingInt": "([[0, 1, 2],\n     [0, 0, 3],\n     [0, 0, 0]], 0)",
    }[kind.name]
    to_binary = {
        "Binary": "([[0, 1, 2],\n     [0, 0, 3],\n     [0, 0, 0]], 0.0)",
        "BinaryInt": "([[0, 1, 2],\n     [0, 0, 3],\n     [0, 0, 0]], 0)",
        "Ising": "([[-6, 4, 8],\n     [0, -8, 12],\n     [0, 0, -10]], 6.0)",
        "IsingInt": "([[-6, 4, 8],\n     [0, -8, 12],\n     [0, 0, -10]], 6)",
    }[kind.name]
    _, infix, *_ = FILL[kind.name]
    ising_doc = kind.cls.to_IsingMatrix.__doc__
    binary_doc = kind.cls.to_BinaryMatrix.__doc__
    assert f"Converts the matrix to :class:`Ising{infix}Matrix`." in ising_doc
    assert f"Converts the matrix to :class:`Binary{infix}Matrix`." in binary_doc
    assert ising_doc.endswith(f"    >>> m.to_IsingMatrix()\n    {to_ising}\n\n")
    assert binary_doc.endswith(f"    >>> m.to_BinaryMatrix()\n    {to_binary}\n\n")
    assert ("By this function, the QUBO formulation" in ising_doc) is kind.binary
    assert ("By this function, the Ising model formulation" in binary_doc) is (not kind.binary)
    # Every example shown is what the method really returns, up to indentation.
    shown = repr(getattr(example(kind), "to_IsingMatrix" if kind.binary else "to_BinaryMatrix")())
    assert shown.replace("\n ", "\n     ") == (to_ising if kind.binary else to_binary)


@kinds()
def test_size_and_resize_docstrings(kind):
    word, infix, *_ = FILL[kind.name]
    assert "Returns the matrix size.\n\nReturns:\n    :obj:`int`: size of the matrix\n" in kind.cls.size.__doc__
    assert f"    >>> m = {word}{infix}Matrix(3)\n    >>> m.size()\n    3\n" in kind.cls.size.__doc__
    assert "Resizes the matrix." in kind.cls.resize.__doc__
    assert "    >>> m.resize(3)\n" in kind.cls.resize.__doc__


@kinds()
@pytest.mark.parametrize("name,count", [("__eq__", 15), ("__ne__", 15), ("__add__", 2),
                                        ("__sub__", 2), ("__mul__", 2), ("__rmul__", 2),
                                        ("__iadd__", 2), ("__isub__", 2), ("__imul__", 2)])
def test_operator_docstrings_list_the_overloads(kind, name, count):
    doc = getattr(kind.cls, name).__doc__
    assert f"{count}. {name}(" in doc
    assert f"{count + 1}. {name}(" not in doc
    assert doc.count("no docstring") == 1


@kinds()
def test_rmul_docstring_sits_on_the_int_overload(kind):
    doc = kind.cls.__rmul__.__doc__
    assert doc.index("2. __rmul__(") < doc.index("no docstring")


@kinds()
@pytest.mark.parametrize("name", ["__getitem__", "__setitem__", "to_numpy", "__repr__", "__str__",
                                  "__truediv__", "__floordiv__", "__itruediv__", "__ifloordiv__"])
def test_methods_without_a_text(kind, name):
    assert "no docstring" in getattr(kind.cls, name).__doc__


@kinds()
def test_eq_overload_order(kind):
    doc = kind.cls.__eq__.__doc__
    partner = kind.partner.__name__
    assert f"2. __eq__(self: morvane.{kind.cls.__name__}, arg0: morvane.{partner}) -> bool" in doc
    for k, dtype in enumerate(["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32",
                               "uint64", "float32", "float64"], start=3):
        assert f"{k}. __eq__(self: morvane.{kind.cls.__name__}, arg0: numpy.ndarray[numpy.{dtype}])" in doc
    own, other = ("int", "float") if kind.integer else ("float", "int")
    assert f"13. __eq__(self: morvane.{kind.cls.__name__}, arg0: List[List[{own}]])" in doc
    assert f"14. __eq__(self: morvane.{kind.cls.__name__}, arg0: List[List[{other}]])" in doc


def test_convert_to_matrix_docstring():
    doc = morvane.convert_to_matrix.__doc__
    assert doc.startswith("convert_to_matrix(poly, size = None)\nConverts Poly class to Matrix class.\n")
    assert doc.count("Converts Poly class to Matrix class.") == 1
    assert "        :obj:`IsingIntPoly`    :obj:`IsingIntMatrix`\n" in doc
    assert "(poly:" not in doc  # no generated signature lines


@kinds()
def test_keyword_names(kind):
    m = example(kind)
    assert kind.cls(size=2).size() == 2
    m.resize(size=4)
    assert m.size() == 4
    assert m.evaluate(object=[]) == 0
    m.to_IsingMatrix(ascending=False)
    m.to_BinaryMatrix(ascending=False)
    for call in (lambda: kind.cls(3, values=[1.0]), lambda: m.evaluate(x=[1]),
                 lambda: m.to_BinaryMatrix(flag=True), lambda: m.resize(n=2)):
        with pytest.raises(TypeError):
            call()


@kinds()
def test_instances(kind):
    m = kind.cls(1)
    with pytest.raises(AttributeError):
        m.extra = 1

    class Sub(kind.cls):
        pass

    s = Sub(2)
    s[0, 1] = 3
    assert s == from_rows([[0, 3], [0, 0]], kind)
    assert type(s + s) is kind.cls


def from_rows(rows, kind):
    return kind.cls(rows)
