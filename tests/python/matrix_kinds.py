"""Shared tables and helpers of the matrix tests (test_matrix_*.py).

The four matrix classes are one binding template over the variable kind
(binary or Ising) and the element type (float or int); every shared behaviour
is tested over `KINDS`, and the differences are read from the fields of
`Kind` rather than from the class names.
"""

import itertools
from collections import namedtuple

import numpy as np
import pytest
from hypothesis import strategies as st

from morvane import (
    BinaryIntMatrix,
    BinaryIntPoly,
    BinaryMatrix,
    BinaryPoly,
    IsingIntMatrix,
    IsingIntPoly,
    IsingMatrix,
    IsingPoly,
)

CAST = "Unable to cast Python instance to C++ type (compile in debug mode for details)"
SIZE_MISMATCH = "matrix size is not the same"
DIMS_ONE = "Number of dimensions must be one"
DIMS_TWO = "Number of dimensions must be two"
TOO_LARGE = "matrix size is too large"
NOT_IMPL = "not implemented"
TUPLE_SIZE = "tuple size error"
ZERO_DIVISION = "integer division or modulo by zero"
DIVISION_OVERFLOW = "integer division overflow"
QUADRATIC = "argument poly must be quadratic equation"
MIXED_REAL = "list values must be integers unless all of them are floats"
MIXED_INT = "list values must be 32-bit integers unless all of them are floats"
CHANGED = (
    "evaluate: the values would change in the conversion to the element type that takes "
    "them; give a list of numbers or a numpy array of one of the ten element types"
)
INT_MIN = -(2**31)
INT_MAX = 2**31 - 1

# The ten numpy element types, in the order of every numpy overload family.
DTYPES = [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32,
          np.uint64, np.float32, np.float64]

# cls: the class; partner: same variables, the other element type; real: the
# class that mixed results take; poly: the polynomial class of `to_Poly`;
# ising, binary: the classes of `to_IsingMatrix` and `to_BinaryMatrix`; elem:
# the Python type of an element; letter: the variable letter of the kind.
Kind = namedtuple("Kind", "name cls integer binary partner real poly ising binary_cls elem letter")
KINDS = [
    Kind("Binary", BinaryMatrix, False, True, BinaryIntMatrix, BinaryMatrix, BinaryPoly,
         IsingMatrix, BinaryMatrix, float, "q"),
    Kind("BinaryInt", BinaryIntMatrix, True, True, BinaryMatrix, BinaryMatrix, BinaryIntPoly,
         IsingIntMatrix, BinaryIntMatrix, int, "q"),
    Kind("Ising", IsingMatrix, False, False, IsingIntMatrix, IsingMatrix, IsingPoly,
         IsingMatrix, BinaryMatrix, float, "s"),
    Kind("IsingInt", IsingIntMatrix, True, False, IsingMatrix, IsingMatrix, IsingIntPoly,
         IsingIntMatrix, BinaryIntMatrix, int, "s"),
]
BY_NAME = {k.name: k for k in KINDS}
REAL_KINDS = [k for k in KINDS if not k.integer]
INT_KINDS = [k for k in KINDS if k.integer]
BINARY_KINDS = [k for k in KINDS if k.binary]
ISING_KINDS = [k for k in KINDS if not k.binary]


def kinds(ks=KINDS):
    """Parametrises a test over the given kinds, named by their class stems."""
    return pytest.mark.parametrize("kind", ks, ids=lambda k: k.name)


def kind_of(cls):
    return next(k for k in KINDS if k.cls is cls)


def example(kind):
    """The 3 x 3 matrix of the docstrings: (0,1) = 1, (0,2) = 2, (1,2) = 3."""
    m = kind.cls(3)
    m[0, 1] = 1
    m[0, 2] = 2
    m[1, 2] = 3
    return m


EXAMPLE_TEXT = "[[0, 1, 2],\n [0, 0, 3],\n [0, 0, 0]]"


def upper(m):
    """The stored elements (i <= j) row by row, read through __getitem__."""
    n = m.size()
    return [m[i, j] for i in range(n) for j in range(i, n)]


def from_upper(cls, values):
    """A matrix of class cls holding the packed upper triangle `values`."""
    n = 0
    while n * (n + 1) // 2 < len(values):
        n += 1
    assert n * (n + 1) // 2 == len(values)
    m = cls(n)
    k = 0
    for i in range(n):
        for j in range(i, n):
            m[i, j] = values[k]
            k += 1
    return m


def dense(m):
    """The full square as nested lists, zeros below the diagonal."""
    n = m.size()
    return [[m[i, j] if j >= i else 0 for j in range(n)] for i in range(n)]


def domain(kind):
    return (0, 1) if kind.binary else (-1, 1)


def assignments(kind, n):
    return [list(v) for v in itertools.product(domain(kind), repeat=n)]


def spins(x, ascending=True):
    """The spins that a binary assignment stands for."""
    return [2 * v - 1 if ascending else 1 - 2 * v for v in x]


def wrap32(v):
    """v reduced modulo 2**32 into the signed 32-bit range."""
    v &= 0xFFFFFFFF
    return v - 2**32 if v >= 2**31 else v


def energy(kind, elements, n, values):
    """Reference value of the model at `values`: the QUBO value sum Q_ij x_i x_j
    or the Ising energy with the diagonal as fields, over the leading block."""
    m = min(n, len(values))
    total = 0
    k = 0
    rows = {}
    for i in range(n):
        for j in range(i, n):
            rows[i, j] = elements[k]
            k += 1
    for i in range(m):
        for j in range(i, m):
            total += rows[i, j] * values[i] * values[j]
        if not kind.binary:
            total += (values[i] - 1) * rows[i, i]
    return wrap32(total) if kind.integer else total


# ---- hypothesis strategies -------------------------------------------------------

def element_values(kind, small=False):
    """Elements of the kind: integers (multiples of 4, so that the integer QUBO to
    Ising conversion truncates nothing, when small) or moderate reals."""
    if kind.integer:
        if small:
            return st.integers(-50, 50).map(lambda v: 4 * v)
        return st.integers(INT_MIN, INT_MAX)
    if small:
        return st.integers(-200, 200).map(lambda v: v / 8)
    return st.floats(-1e6, 1e6, allow_nan=False, allow_infinity=False)


@st.composite
def packed(draw, kind, max_size=5, small=False):
    """(n, packed upper-triangle values) of a random matrix of the kind."""
    n = draw(st.integers(0, max_size))
    values = draw(st.lists(element_values(kind, small), min_size=n * (n + 1) // 2,
                           max_size=n * (n + 1) // 2))
    return n, values
