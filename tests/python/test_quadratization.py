"""Quadratization through the model classes, checked by brute force: for every
assignment of the input variables, the logical polynomial minimised over its
auxiliary variables equals the input polynomial, under every method and for
both variable kinds."""

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from model_kinds import KINDS, check_minimum_law, kinds, terms
from morvane import QuadratizationMethod as QM
from morvane import constraint as C

# The named methods and the unnamed first-in-first-out substitution (4).
METHODS = [QM.ISHIKAWA, QM.ISHIKAWA_KZFD, QM.SUBSTITUTION, QM.SUBSTITUTION_KZFD, QM(4)]
METHOD_IDS = ["ISHIKAWA", "ISHIKAWA_KZFD", "SUBSTITUTION", "SUBSTITUTION_KZFD", "FIFO"]

coefs = st.integers(-5, 5).filter(bool)
high_terms = st.lists(
    st.tuples(st.lists(st.integers(0, 9), min_size=3, max_size=4, unique=True), coefs),
    min_size=1, max_size=4)
low_terms = st.lists(
    st.tuples(st.lists(st.integers(0, 9), min_size=0, max_size=2, unique=True), coefs),
    max_size=6)


def same_up_to_auxiliary_order(a, b):
    """Equal logical polynomials once auxiliaries are told apart only by the
    terms they appear in (their numbering follows the term map's order)."""
    n = a.num_input_vars

    def shape(model):
        return sorted(
            (tuple(i if i < n else -1 for i in mono), coef)
            for mono, coef in terms(model.logical_poly).items())

    return (a.num_logical_vars == b.num_logical_vars and a.logical_mapping == b.logical_mapping
            and shape(a) == shape(b))


def build(kind, high, low):
    poly = kind.poly()
    for indices, coef in high + low:
        poly += kind.poly({tuple(indices): coef})
    return poly


@kinds()
@pytest.mark.parametrize("method", METHODS, ids=METHOD_IDS)
@settings(max_examples=25, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(high=high_terms, low=low_terms)
def test_minimum_over_auxiliaries_equals_input(kind, method, high, low):
    poly = build(kind, high, low)
    model = kind.model(poly, method=method)
    assert model.logical_poly.degree() <= 2
    check_minimum_law(model, poly, kind)


@kinds()
@settings(max_examples=15, deadline=None)
@given(high=high_terms, low=low_terms)
def test_ishikawa_names_reduce_alike(kind, high, low):
    poly = build(kind, high, low)
    reference = kind.model(poly)
    for method in (QM.ISHIKAWA, QM.DEFAULT, QM(7)):
        model = kind.model(poly, method=method)
        assert same_up_to_auxiliary_order(model, reference)


@kinds([k for k in KINDS if not k.binary])
@settings(max_examples=15, deadline=None)
@given(high=high_terms, low=low_terms)
def test_ising_ignores_method(kind, high, low):
    poly = build(kind, high, low)
    reference = kind.model(poly)
    for method in METHODS:
        model = kind.model(poly, method=method)
        assert same_up_to_auxiliary_order(model, reference)


@kinds()
@pytest.mark.parametrize("method", METHODS, ids=METHOD_IDS)
def test_quadratic_input_passes_through(kind, method):
    poly = kind.poly({(): 3, (4,): -2, (4, 7): 5, (1, 7): -1})
    model = kind.model(poly, method=method)
    assert model.num_logical_vars == model.num_input_vars == 3
    assert terms(model.logical_poly) == {(): 3, (1,): -2, (1, 2): 5, (0, 2): -1}


@kinds()
@pytest.mark.parametrize("degree", range(5, 11))
@pytest.mark.parametrize("sign", [1, -1])
def test_single_high_degree_term(kind, degree, sign):
    poly = kind.poly({tuple(range(degree)): 2 * sign})
    for method in METHODS:
        check_minimum_law(kind.model(poly, method=method), poly, kind)


# The substitution methods give a pair one auxiliary variable for the whole
# model, shared by the objective and the constraint penalties.
@pytest.mark.parametrize("method", [QM.SUBSTITUTION, QM.SUBSTITUTION_KZFD, QM(4)],
                         ids=["SUBSTITUTION", "SUBSTITUTION_KZFD", "FIFO"])
def test_substitution_pair_shared_with_constraint(method):
    kind = KINDS[0]
    cubic = kind.poly({(0, 1, 2): 1})
    model = kind.model(cubic, C.equal_to(cubic, 0), method=method)
    assert model.num_logical_vars == 4
    separate = kind.model(cubic, C.equal_to(cubic, 0), method=QM.ISHIKAWA_KZFD)
    assert separate.num_logical_vars == 5
