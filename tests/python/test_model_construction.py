"""Constructors of the four quadratic-model classes: keyword and positional
forms over every source kind, the mixed integer/real sources of the real
classes, and the arguments that find no constructor."""

import pytest

from model_kinds import INT_KINDS, REAL_KINDS, eq, kinds, matrix, partner, real, terms
from morvane import QuadratizationMethod as QM
from morvane import constraint as C

NO_CTOR = "incompatible constructor arguments"
CUBIC = {(0, 1, 2): 1}


def summary(model):
    """What a model means, independent of how it was built."""
    return (terms(model.input_poly), terms(model.logical_poly), model.logical_mapping,
            model.num_input_vars, model.num_logical_vars,
            [r[1] for r in model.input_constraints], terms(model.logical_model_poly))


def constraint_sources(kind):
    c = eq(kind, [0, 5], label="c")
    return {"constraint": c, "term": kind.term(c, 3), "list": kind.term(c, 2) + kind.term(c, 5)}


def objectives(kind):
    x = matrix(kind, {(0, 1): 2, (1, 1): -1})
    return {"poly": (kind.poly({(0, 1, 2): 2, (3,): -1}),), "matrix": (x,), "matrix+constant": (x, 7)}


@kinds()
def test_empty_model(kind):
    m = kind.model()
    assert (m.num_input_vars, m.num_logical_vars, m.logical_mapping) == (0, 0, {})
    assert m.input_constraints == [] and m.check_constraints([]) == []
    assert terms(m.input_poly) == terms(m.logical_poly) == {}
    assert terms(m.logical_model_poly) == {}


@kinds()
def test_cubic_term(kind):
    m = kind.model(kind.poly(CUBIC))
    assert (m.num_input_vars, m.num_logical_vars) == (3, 4)
    assert str(m.input_poly) == f"{kind.letter}_0 {kind.letter}_1 {kind.letter}_2"
    pairs = {(0, 1): 1, (0, 2): 1, (1, 2): 1}
    if kind.binary:
        expected = {**pairs, (0, 3): -1, (1, 3): -1, (2, 3): -1, (3,): 1}
    else:
        expected = {**pairs, (): 3, (0,): 1, (1,): 1, (2,): 1, (3,): -2,
                    (0, 3): -2, (1, 3): -2, (2, 3): -2}
    assert terms(m.logical_poly) == expected


@kinds()
@pytest.mark.parametrize("source", ["constraint", "term", "list"])
def test_keyword_and_positional_forms_agree(kind, source):
    c = constraint_sources(kind)[source]
    p = kind.poly({(0, 1, 2): 2, (7,): -1})
    x = matrix(kind, {(0, 1): 1, (1, 2): -2})
    k = kind.number(4)
    pairs = [
        (kind.model(p, c), kind.model(poly=p, constraint=c, method=QM.DEFAULT)),
        (kind.model(x, c), kind.model(matrix=x, constraint=c)),
        (kind.model(x, k, c), kind.model(matrix=x, constant=k, constraint=c)),
        (kind.model(c), kind.model(constraint=c)),
        (kind.model(p), kind.model(poly=p)),
        (kind.model(x, k), kind.model(matrix=x, constant=k)),
    ]
    for positional, keyword in pairs:
        assert summary(positional) == summary(keyword)


@kinds()
def test_weights_from_each_source(kind):
    src = constraint_sources(kind)
    weights = lambda m: [r[1] for r in m.input_constraints]  # noqa: E731
    assert weights(kind.model(src["constraint"])) == [1]
    assert weights(kind.model(src["term"])) == [3]
    assert weights(kind.model(src["list"])) == [2, 5]
    assert all(type(r[1]) is kind.number for r in kind.model(src["list"]).input_constraints)


@kinds()
def test_numbering_ascending_over_objective_and_constraints(kind):
    m = kind.model(kind.poly({(0,): 1, (5,): 1}), eq(kind, [3]))
    assert m.logical_mapping == {0: 0, 3: 1, 5: 2}


@kinds()
def test_matrix_model(kind):
    x = matrix(kind, {(0, 0): 2, (0, 1): 1, (1, 2): 3})
    m = kind.model(x, kind.number(4))
    assert m.logical_mapping == {0: 0, 1: 1, 2: 2}
    assert (m.num_input_vars, m.num_logical_vars) == (3, 3)
    expected = {(0,): 2, (0, 1): 1, (1, 2): 3, (): 4}
    assert terms(m.input_poly) == terms(m.logical_poly) == expected
    constant = m.input_matrix[1]
    assert constant == 4 and type(constant) is kind.number
    # A constraint variable outside the matrix comes right after it.
    assert kind.model(x, eq(kind, [1, 7])).logical_mapping[7] == 3
    assert kind.model(kind.matrix(3)).num_logical_vars == 3


@kinds()
def test_sources_are_copied(kind):
    p = kind.poly(CUBIC)
    x = matrix(kind, {(0, 1): 1})
    c = eq(kind, [0])
    lst = kind.term(c, 2) + kind.term(c, 3)
    pm, xm, lm = kind.model(p), kind.model(x), kind.model(p, lst)
    p += kind.poly({(9,): 1})
    x[0, 1] = 5
    lst += kind.term(c, 7)
    assert terms(pm.input_poly) == CUBIC
    assert terms(xm.input_poly) == {(0, 1): 1}
    assert len(lm.input_constraints) == 2


@kinds()
@pytest.mark.parametrize("method", [QM.DEFAULT, QM.SUBSTITUTION])
def test_copy_is_independent(kind, method):
    m = kind.model(kind.poly({(0, 1, 2): -1, (1, 2, 3): 2}), eq(kind, [0]), method=method)
    before = summary(m)
    copy = kind.model(m)
    assert summary(copy) == before
    copy += eq(kind, [8])
    assert summary(m) == before
    assert copy.num_logical_vars == m.num_logical_vars + 1


@kinds()
@pytest.mark.parametrize("args, kwargs", [
    (lambda k: (k.poly(CUBIC),), lambda k: {"method": 1}),
    (lambda k: (k.poly(CUBIC), [k.term(eq(k, [0]), 1)]), lambda k: {}),
    (lambda k: (k.poly(CUBIC), None), lambda k: {}),
    (lambda k: (), lambda k: {"poly": k.poly(CUBIC), "weight": 2}),
    (lambda k: (k.matrix(2), k.number(1), eq(k, [0]), QM.DEFAULT, 5), lambda k: {}),
], ids=["int-method", "plain-list", "none", "unknown-keyword", "surplus"])
def test_no_constructor(kind, args, kwargs):
    with pytest.raises(TypeError, match=NO_CTOR):
        kind.model(*args(kind), **kwargs(kind))


@kinds(REAL_KINDS)
def test_real_constant_accepts_int(kind):
    constant = kind.model(kind.matrix(2), 4).input_matrix[1]
    assert constant == 4.0 and type(constant) is float


@kinds(INT_KINDS)
@pytest.mark.parametrize("constant", [4.0, 4.5, 2**31, -2**31 - 1])
def test_int_constant_refused(kind, constant):
    with pytest.raises(TypeError, match=NO_CTOR):
        kind.model(kind.matrix(2), constant)


@kinds(INT_KINDS)
@pytest.mark.parametrize("constant", [2**31 - 1, -2**31])
def test_int_constant_range(kind, constant):
    assert kind.model(kind.matrix(2), constant).input_matrix[1] == constant


@kinds(INT_KINDS)
@pytest.mark.parametrize("make", [
    lambda k: (real(k).poly(CUBIC),),
    lambda k: (real(k).matrix(2),),
    lambda k: (eq(real(k), [0]),),
    lambda k: (k.poly(CUBIC), eq(real(k), [0])),
    lambda k: (real(k).model(),),
], ids=["poly", "matrix", "constraint", "mixed", "model"])
def test_int_class_refuses_real_sources(kind, make):
    with pytest.raises(TypeError, match=NO_CTOR):
        kind.model(*make(kind))


# ---- the real classes from integer-coefficient sources ----------------------------


@kinds(REAL_KINDS)
def test_int_poly_gives_integer_reduction_as_reals(kind):
    ik = partner(kind)
    p = ik.poly({(0, 1, 2): 3, (1, 3, 4, 5): -2})
    m = kind.model(p)
    assert type(m) is kind.model
    assert summary(m) == summary(ik.model(p))
    assert all(type(v) is float for v in m.logical_poly.asdict().values())


@kinds(REAL_KINDS)
@pytest.mark.parametrize("source", ["constraint", "term", "list"])
@pytest.mark.parametrize("objective", ["poly", "matrix", "matrix+constant", "none"])
@pytest.mark.parametrize("coefs", ["int+int", "int+real", "real+int"])
def test_mixed_sources_build_the_real_model(kind, source, objective, coefs):
    ik = partner(kind)
    okind, ckind = {"int+int": (ik, ik), "int+real": (ik, kind), "real+int": (kind, ik)}[coefs]
    if objective == "none" and ckind is kind:
        pytest.skip("a real constraint alone is a keyword constructor")
    head = () if objective == "none" else objectives(okind)[objective]
    ref_head = () if objective == "none" else objectives(kind)[objective]
    m = kind.model(*head, constraint_sources(ckind)[source])
    # The same sources with real coefficients give the same model.
    reference = kind.model(*ref_head, constraint_sources(kind)[source])
    assert type(m) is kind.model
    assert summary(m) == summary(reference)
    assert all(type(r[1]) is float for r in m.input_constraints)
    if objective != "poly":
        assert m.input_matrix[1] == reference.input_matrix[1]
        assert type(m.input_matrix[1]) is float


@kinds(REAL_KINDS)
def test_real_matrix_int_constant_int_constraint_keeps_fractions(kind):
    ik = partner(kind)
    x = matrix(kind, {(0, 1): 0.5, (1, 2): 2.9, (2, 2): -2.9})
    for c in constraint_sources(ik).values():
        m = kind.model(x, 2, c)
        stored, constant = m.input_matrix
        assert (stored[0, 1], stored[1, 2], stored[2, 2]) == (0.5, 2.9, -2.9)
        assert constant == 2.0
        assert terms(m.logical_poly) == {(0, 1): 0.5, (1, 2): 2.9, (2,): -2.9, (): 2.0}
    with pytest.raises(TypeError, match=NO_CTOR):
        kind.model(x, 2.0, constraint_sources(ik)["constraint"])
    # With a real constraint the int constant converts and the matrix stays real.
    m = kind.model(x, 2, eq(kind, [0]))
    assert m.input_matrix[0][0, 1] == 0.5 and m.input_matrix[1] == 2.0


@kinds(REAL_KINDS)
def test_int_matrix_constants(kind):
    mi = matrix(partner(kind), {(0, 1): 3})
    m = kind.model(mi, 7)
    assert m.input_matrix[1] == 7.0 and m.input_matrix[0][0, 1] == 3.0
    for bad in (1.5, 2**31):
        with pytest.raises(TypeError, match=NO_CTOR):
            kind.model(mi, bad)


@kinds(REAL_KINDS)
def test_int_constraint_alone(kind):
    c = eq(partner(kind), [0, 5])
    m = kind.model(c)
    assert terms(m.input_poly) == {}
    assert [r[1] for r in m.input_constraints] == [1.0]
    assert [r[1] for r in kind.model(2 * c).input_constraints] == [2.0]


@kinds(REAL_KINDS)
def test_int_sources_take_no_keywords(kind):
    ik = partner(kind)
    with pytest.raises(TypeError, match=NO_CTOR):
        kind.model(ik.poly(CUBIC), method=QM.SUBSTITUTION)
    with pytest.raises(TypeError, match=NO_CTOR):
        kind.model(poly=ik.poly(CUBIC))
    with pytest.raises(TypeError, match=NO_CTOR):
        kind.model(kind.poly(CUBIC), [ik.term(eq(ik, [0]), 1)])


@kinds(REAL_KINDS)
def test_from_int_model_is_a_converted_copy(kind):
    ik = partner(kind)
    q = ik.model(ik.poly({(0, 1, 2): 3}), ik.term(eq(ik, [0, 4]), 2))
    before = summary(q)
    m = kind.model(q)
    assert type(m) is kind.model
    assert summary(m) == before
    assert summary(q) == before


@kinds(REAL_KINDS)
def test_int_constraint_keeps_its_slack_variables(kind):
    ik = partner(kind)
    c = C.less_equal(ik.poly({(0,): 1, (1,): 1, (2,): 1}), 2)
    m = kind.model(kind.poly({(3, 7): 1}), c)
    reference = ik.model(ik.poly({(3, 7): 1}), c)
    assert m.num_logical_vars == reference.num_logical_vars >= 5
    assert terms(m.logical_model_poly) == terms(reference.logical_model_poly)
