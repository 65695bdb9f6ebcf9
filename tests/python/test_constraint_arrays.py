"""The constraint factories over arrays and their views, for every kind: each
builds the constraint of the sum of the elements, exactly as the polynomial
form does, except that the array forms have no `ratio` and give no warning
for the `ge` and `gt` keywords of `penalty`."""

import itertools
import warnings

import pytest

import morvane
from morvane import InequalityFormulation as IF
from morvane import constraint as C

from constraint_kinds import ISING_KINDS, KINDS, domain, kinds

LEVELS = ["array", "view1", "view2", "view3"]

RANGE = "second argument must be in expected range"
LE_MIN = "second argument must NOT be less than expected minimum value"
GE_MAX = "second argument must NOT be greater than expected maximum value"
CLAMP_ORDER = "third argument must NOT be less than second one"
CLAMP_MIN = "third argument must NOT be less than expected minimum value"


def holder(kind, level, n):
    """The variables 0..n-1 held by an array or by a view of the given depth."""
    if level == "array":
        return morvane.gen_symbols(kind.poly, n)
    h = morvane.gen_symbols(kind.poly, 1, 1, 1, n)
    for _ in range(LEVELS.index(level)):
        h = h[0]
    return h


@pytest.fixture(params=[(k, lv) for k in KINDS for lv in LEVELS],
                ids=lambda p: f"{p[0].name}-{p[1]}")
def case(request):
    return request.param


def total(kind, n):
    return sum((kind.poly({(i,): 1}) for i in range(n)), kind.poly())


# (id, call(f, lo) with f the array or its sum, lo the least value of a sum of
# three variables). Bounds are integers so that the integer kinds take them.
CALLS = [
    ("penalty", lambda f, lo: C.penalty(f)),
    ("penalty-label", lambda f, lo: C.penalty(f, "tag")),
    ("penalty-eq-positional", lambda f, lo: C.penalty(f, 1)),
    ("penalty-le", lambda f, lo: C.penalty(f, le=2, label="tag")),
    ("penalty-first-keyword-wins", lambda f, lo: C.penalty(f, lt=1, gt=0)),
    ("equal_to", lambda f, lo: C.equal_to(f, 1, "tag")),
    ("one_hot", lambda f, lo: C.one_hot(f, label="tag")),
    ("less_equal", lambda f, lo: C.less_equal(f, lo + 2)),
    ("less_equal-unary", lambda f, lo: C.less_equal(f, lo + 2, "tag", IF.Unary)),
    ("greater_equal", lambda f, lo: C.greater_equal(f, 1, method=IF.InverseBinary)),
    ("clamp", lambda f, lo: C.clamp(f, lo + 1, 2, "tag", IF.Linear)),
]


@pytest.mark.parametrize("call", [c[1] for c in CALLS], ids=[c[0] for c in CALLS])
def test_array_form_is_the_form_of_the_sum(case, call):
    kind, level = case
    lo = 0 if kind.binary else -3
    a = holder(kind, level, 3)
    c = call(a, lo)
    want = call(total(kind, 3), lo)
    assert type(c) is kind.cons
    assert str(c) == str(want) and c.label == want.label
    for values in itertools.product(domain(kind), repeat=3):
        assert c.is_satisfied(list(values)) == want.is_satisfied(list(values))
    try:
        expected_penalty = want.penalty
    except RuntimeError:  # slack: both refuse outside a model
        with pytest.raises(RuntimeError):
            c.penalty
    else:
        assert c.penalty == expected_penalty


@pytest.mark.parametrize("key", ["ge", "gt"])
def test_array_penalty_keywords_give_no_warning(case, key):
    kind, level = case
    a = holder(kind, level, 2)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        c = C.penalty(a, **{key: 1})
    assert str(c).endswith((" >= " if key == "ge" else " > ") + "1")
    # the polynomial form of the same call does warn
    with pytest.warns(DeprecationWarning):
        C.penalty(total(kind, 2), **{key: 1})


@pytest.mark.parametrize("factory", ["less_equal", "greater_equal"])
def test_array_forms_have_no_ratio(case, factory):
    kind, level = case
    with pytest.raises(TypeError):
        getattr(C, factory)(holder(kind, level, 2), 1, ratio=0.5)


@pytest.mark.parametrize("call,msg", [
    (lambda f, lo: C.equal_to(f, lo - 1), RANGE),
    (lambda f, lo: C.equal_to(f, 4), RANGE),
    (lambda f, lo: C.less_equal(f, lo - 1), LE_MIN),
    (lambda f, lo: C.greater_equal(f, 4), GE_MAX),
    (lambda f, lo: C.clamp(f, 2, 1), CLAMP_ORDER),
    (lambda f, lo: C.clamp(f, 5, lo - 1), CLAMP_ORDER),
    (lambda f, lo: C.clamp(f, lo - 3, lo - 1), CLAMP_MIN),
    (lambda f, lo: C.clamp(f, 4, 5), GE_MAX),
], ids=["equal_to-low", "equal_to-high", "less_equal", "greater_equal", "clamp-order",
        "clamp-order-first", "clamp-min", "clamp-max"])
def test_array_form_errors(case, call, msg):
    kind, level = case
    lo = 0 if kind.binary else -3
    with pytest.raises(ValueError) as err:
        call(holder(kind, level, 3), lo)
    assert str(err.value) == msg


@pytest.mark.parametrize("level", LEVELS)
@kinds(ISING_KINDS)
@pytest.mark.parametrize("factory", ["less_equal", "greater_equal"])
@pytest.mark.parametrize("method", [IF.Relaxation, IF.RelaxationLinear, IF.RelaxationQuadra])
def test_array_ising_relaxations_refused(kind, level, factory, method):
    with pytest.raises(RuntimeError) as err:
        getattr(C, factory)(holder(kind, level, 3), 0, method=method)
    assert str(err.value) == "RelaxationMethod is not implemented for Ising polynomials"


def test_empty_array(case):
    kind, level = case
    e = holder(kind, level, 0)
    assert e.shape[-1] == 0
    p = C.penalty(e)
    assert p.is_satisfied([]) and p.penalty == kind.poly()
    assert C.greater_equal(e, 0).penalty == kind.poly()
    assert C.less_equal(e, 0).is_satisfied([])
    for call, msg in [(lambda: C.one_hot(e), RANGE), (lambda: C.less_equal(e, -1), LE_MIN),
                      (lambda: C.greater_equal(e, 1), GE_MAX)]:
        with pytest.raises(ValueError) as err:
            call()
        assert str(err.value) == msg


@kinds(KINDS)
def test_strided_view_sums_what_it_shows(kind):
    a = morvane.gen_symbols(kind.poly, 2, 3)
    col = a[:, 1]
    c = C.equal_to(col, 1)
    assert str(c) == str(C.equal_to(a[0, 1] + a[1, 1], 1))
