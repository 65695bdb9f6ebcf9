"""Properties, constraint checks and operators of the four quadratic-model
classes, the term references they hand out, the method enum and the shared
substitution multiplier."""

import gc
import subprocess
import sys
import textwrap

import pytest

import morvane
from model_kinds import INT_KINDS, KINDS, REAL_KINDS, eq, kinds, matrix, partner, real, terms
from morvane import QuadratizationMethod as QM
from morvane import constraint as C

ABC = {(0, 1): 1, (0, 2): 2, (1, 2): 3, (): 4}


def entries(mat, n):
    return {(i, j): mat[i, j] for i in range(n) for j in range(i, n) if mat[i, j] != 0}


# ---- logical forms ------------------------------------------------------------------


@kinds()
def test_logical_matrix_of_poly_model(kind):
    m = kind.model(kind.poly(ABC))
    mat, constant = m.logical_matrix
    assert entries(mat, 3) == {(0, 1): 1, (0, 2): 2, (1, 2): 3}
    assert constant == 4 and type(constant) is kind.number
    assert type(mat) is kind.matrix


@kinds()
def test_logical_model_matrix_adds_penalty(kind):
    m = kind.model(kind.poly(ABC), eq(kind, [0]))
    mat, constant = m.logical_model_matrix
    # (x0 - 1)^2 is 1 - x0 over 0/1 and 2 - 2 s0 over spins.
    diagonal, extra = (-1, 1) if kind.binary else (-2, 2)
    assert entries(mat, 3) == {(0, 0): diagonal, (0, 1): 1, (0, 2): 2, (1, 2): 3}
    assert constant == 4 + extra
    # The stored matrix is untouched by the penalty sum.
    assert entries(m.logical_matrix[0], 3) == {(0, 1): 1, (0, 2): 2, (1, 2): 3}
    assert m.logical_matrix[1] == 4


@kinds()
def test_without_constraints_model_forms_equal_objective(kind):
    m = kind.model(kind.poly({(0, 1, 2): 2, (1,): -1}))
    assert m.logical_model_poly == m.logical_poly
    a, b = m.logical_model_matrix, m.logical_matrix
    assert entries(a[0], 4) == entries(b[0], 4) and a[1] == b[1]
    assert a[0] is not b[0]


@kinds()
def test_matrix_model_write_reaches_every_form(kind):
    m = kind.model(matrix(kind, {(0, 1): 1}), kind.number(4), eq(kind, [0]))
    mat, _ = m.input_matrix
    mat[1, 2] = 5
    mat[0, 0] = -3
    expected = {(0, 1): 1, (1, 2): 5, (0,): -3, (): 4}
    assert terms(m.input_poly) == terms(m.logical_poly) == expected
    assert m.logical_matrix[0] is mat
    assert entries(m.logical_model_matrix[0], 3)[(1, 2)] == 5
    penalty = terms(kind.model(eq(kind, [0])).logical_model_poly)
    combined = dict(expected)
    for k, v in penalty.items():
        combined[k] = combined.get(k, 0) + v
    assert terms(m.logical_model_poly) == {k: v for k, v in combined.items() if v}


@kinds()
def test_poly_model_forms_never_disagree(kind):
    p = kind.poly({(0, 1): 1, (1, 2): 2})
    m = kind.model(p)
    mat, _ = m.input_matrix
    mat[0, 1] = 7
    # The matrix of a polynomial model is derived: a write goes to a copy.
    for form in (m.input_matrix[0], m.logical_matrix[0], m.logical_model_matrix[0]):
        assert entries(form, 3) == {(0, 1): 1, (1, 2): 2}
    assert terms(m.logical_poly) == terms(m.input_poly) == terms(p)


@kinds()
def test_matrix_grows_with_new_variables(kind):
    m = kind.model(matrix(kind, {(0, 1): 1, (1, 1): 2}, size=2))
    mat, _ = m.input_matrix
    m += eq(kind, [4])
    assert m.logical_mapping[4] == 2
    assert m.num_logical_vars == 3
    grown, _ = m.input_matrix
    assert grown is mat
    assert entries(grown, 3) == {(0, 1): 1, (1, 1): 2}
    p = kind.model(kind.poly({(0, 1): 1}))
    before = entries(p.input_matrix[0], 2)
    p += eq(kind, [6, 7])
    assert p.num_logical_vars == 4
    assert entries(p.input_matrix[0], 4) == before


@kinds()
def test_matrix_keeps_model_alive(kind):
    mat, _ = kind.model(matrix(kind, {(0, 1): 3})).input_matrix
    gc.collect()
    assert mat[0, 1] == 3
    mat[0, 2] = 1
    assert mat[0, 2] == 1


@kinds(INT_KINDS)
def test_integer_matrix_floor_division_by_zero(kind):
    m = kind.model(matrix(kind, {(0, 1): 6}), 2)
    mat, _ = m.input_matrix
    with pytest.raises(ZeroDivisionError):
        mat // 0
    with pytest.raises(ZeroDivisionError):
        mat //= 0
    assert terms(m.input_poly) == {(0, 1): 6, (): 2}


@kinds()
def test_polynomial_properties_are_copies(kind):
    m = kind.model(kind.poly({(0, 1, 2): 1}))
    p = m.input_poly
    p += kind.poly({(5,): 1})
    q = m.logical_poly
    q += kind.poly({(9,): 1})
    assert terms(m.input_poly) == {(0, 1, 2): 1}
    assert (9,) not in terms(m.logical_poly)


# ---- check_constraints ---------------------------------------------------------------


def checked(model, values):
    return [ok for _, ok in model.check_constraints(values)]


@kinds()
def test_check_constraints_forms(kind):
    hi, lo = 1, kind.low
    m = kind.model(kind.poly({(0, 1): 1}), eq(kind, [0, 2], 1, "a"))
    m += eq(kind, [3], lo, "b")
    vals = [hi, hi, lo, lo]
    assert checked(m, vals) == [hi + lo == 1, True]
    assert checked(m, dict(enumerate(vals))) == checked(m, vals)
    assert checked(m, lambda i: vals[i]) == checked(m, vals)
    assert checked(m, [hi, lo, hi, hi]) == [2 * hi == 1, lo == hi]
    refs = m.check_constraints(vals)
    assert [r[0].label for r, _ in refs] == ["a", "b"]
    # Longer lists and unused dict entries are ignored.
    assert checked(m, vals + [hi, hi]) == checked(m, {**dict(enumerate(vals)), 99: 1})


@kinds()
def test_check_constraints_errors(kind):
    m = kind.model(eq(kind, [0, 3]))
    with pytest.raises(IndexError, match="^list size is too small$"):
        m.check_constraints([1, 1, 1])
    assert checked(m, [1, 1, 1, 1]) == [False]
    with pytest.raises(IndexError, match="^unordered_map::at: key not found$"):
        m.check_constraints({0: 1})
    with pytest.raises(RuntimeError):
        m.check_constraints(lambda i: 1.0)
    with pytest.raises(KeyError):
        m.check_constraints(lambda i: {}[i])
    for bad in ([1.0, 1, 1, 1], [2**31, 1, 1, 1], {-1: 1}, "0011", 5):
        with pytest.raises(TypeError):
            m.check_constraints(bad)


@kinds()
def test_check_constraints_calls_once_per_occurrence(kind):
    m = kind.model(eq(kind, [0, 2]))
    m += eq(kind, [2, 4])
    calls = []
    checked(m, lambda i: calls.append(i) or 1)
    assert sorted(calls) == [0, 2, 2, 4]


@kinds()
def test_empty_model_checks(kind):
    m = kind.model(kind.poly({(0, 1, 2): 1}))
    assert m.check_constraints([]) == m.check_constraints({}) == []
    assert m.check_constraints(lambda i: 1 / 0) == []


# ---- weights through references ------------------------------------------------------


@kinds()
def test_weight_written_through_reference(kind):
    c = eq(kind, [0, 1])
    m = kind.model(kind.poly({(0, 1): 1}), kind.term(c, 3))
    penalty = terms(kind.model(c).logical_model_poly)
    objective = {(0, 1): 1}
    combined = dict(objective)
    for k, v in penalty.items():
        combined[k] = combined.get(k, 0) + 3 * v
    assert terms(m.logical_model_poly) == {k: v for k, v in combined.items() if v}
    ref = m.input_constraints[0]
    ref[1] = 0
    assert terms(m.logical_model_poly) == objective
    assert len(m.check_constraints([1, 1])) == 1
    assert m.input_constraints[0][1] == 0


@kinds()
def test_cancelling_penalties_leave_no_zero_terms(kind):
    c = eq(kind, [0, 1])
    m = kind.model(kind.term(c, 2))
    m += kind.term(c, -2)
    assert terms(m.logical_model_poly) == {}


# ---- references stay valid -----------------------------------------------------------


@kinds()
def test_reference_keeps_model_alive(kind):
    m = kind.model(kind.poly({(0, 1): 1}), eq(kind, [0], label="x"))
    from_props = m.input_constraints[0]
    from_check = m.check_constraints([1, 1])[0][0]
    del m
    gc.collect()
    for ref in (from_props, from_check):
        assert ref[0].label == "x" and ref[1] == 1
    from_props[1] = 5
    assert from_check[1] == 5


@kinds()
def test_reference_survives_growth(kind):
    m = kind.model(eq(kind, [0], label="first"))
    ref = m.input_constraints[0]
    for i in range(200):
        m += eq(kind, [i + 1])
    ref[1] = 4
    assert ref[0].label == "first"
    assert m.input_constraints[0][1] == 4
    assert len(m.input_constraints) == 201


REF_SCRIPT = """
import gc, morvane
from morvane import constraint as C
for name in ("Binary", "BinaryInt", "Ising", "IsingInt"):
    poly = getattr(morvane, name + "Poly")
    model = getattr(morvane, name + "QuadraticModel")
    m = model(C.equal_to(poly({(0,): 1}), 1, label="keep"))
    refs = [m.input_constraints[0], m.check_constraints([1])[0][0]]
    for i in range(500):
        m += C.equal_to(poly({(i + 1,): 1}), 1)
    del m
    gc.collect()
    junk = [poly({(i,): i}) for i in range(2000)]
    for r in refs:
        assert r[0].label == "keep", r
        r[1] = 7
        assert r[1] == 7
print("ok")
"""


def test_references_in_subprocess():
    run = subprocess.run([sys.executable, "-c", textwrap.dedent(REF_SCRIPT)],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "ok"


# ---- operators ------------------------------------------------------------------------


def operands(kind):
    c = eq(kind, [0, 7], label="new")
    return {"constraint": c, "term": kind.term(c, 2), "list": kind.term(c, 2) + kind.term(c, 3)}


@kinds()
@pytest.mark.parametrize("which", ["constraint", "term", "list"])
def test_operators_with_own_kind(kind, which):
    operand = operands(kind)[which]
    added = {"constraint": 1, "term": 1, "list": 2}[which]
    m = kind.model(kind.poly({(0, 1, 2): 1}), eq(kind, [1], label="old"))
    n = len(m.input_constraints)
    for result in (m + operand, operand + m):
        assert type(result) is kind.model and result is not m
        labels = [r[0].label for r in result.input_constraints]
        assert labels == ["old"] + ["new"] * added
        assert result.logical_mapping[7] == 4
    assert len(m.input_constraints) == n
    same = m
    m += operand
    assert m is same
    assert len(m.input_constraints) == n + added
    assert m.num_input_vars == 4


@kinds(REAL_KINDS)
@pytest.mark.parametrize("which", ["constraint", "term", "list"])
def test_real_model_takes_int_operands(kind, which):
    operand = operands(partner(kind))[which]
    m = kind.model(kind.poly({(0, 1): 1}))
    for result in (m + operand, operand + m):
        assert type(result) is kind.model
        assert all(type(r[1]) is float for r in result.input_constraints)
    same = m
    m += operand
    assert m is same and type(m) is kind.model
    reference = kind.model(kind.poly({(0, 1): 1})) + operands(kind)[which]
    assert terms(m.logical_model_poly) == terms(reference.logical_model_poly)


@kinds(INT_KINDS)
@pytest.mark.parametrize("which", ["constraint", "term", "list"])
def test_int_model_with_real_operands_becomes_real(kind, which):
    rk = real(kind)
    operand = operands(rk)[which]
    m = kind.model(kind.poly({(0, 1, 2): 3}), eq(kind, [1], label="old"))
    other_name = m
    before = (terms(m.logical_model_poly), len(m.input_constraints))
    for result in (m + operand, operand + m):
        assert type(result) is rk.model
        assert terms(result.input_poly) == terms(m.input_poly)
        assert result.logical_mapping == {**m.logical_mapping, 7: 4}
    m += operand
    assert type(m) is rk.model and m is not other_name
    assert (terms(other_name.logical_model_poly), len(other_name.input_constraints)) == before
    assert len(m.input_constraints) == before[1] + {"constraint": 1, "term": 1, "list": 2}[which]


@kinds()
def test_operators_refuse_other_types(kind):
    m = kind.model()
    other = KINDS[(KINDS.index(real(kind)) + 2) % 4]
    for bad in (1, "x", eq(other, [0]), real(other).term(eq(real(other), [0]), 2)):
        with pytest.raises(TypeError):
            m + bad
        with pytest.raises(TypeError):
            bad + m
        with pytest.raises(TypeError):
            m += bad
    assert type(m) is kind.model and m.input_constraints == []


# A polynomial's reflected `+` tries to read the model as a polynomial term and
# raises instead of deferring.
@pytest.mark.xfail(strict=True, raises=RuntimeError,
                   reason="polynomial operators raise on a model operand")
@kinds()
def test_polynomial_operand_refused(kind):
    with pytest.raises(TypeError):
        kind.model() + kind.poly({(0,): 1})


@kinds()
def test_sums_of_one_model_number_alike(kind):
    m = kind.model(kind.poly({(0, 1, 2): 1}))
    a = m + eq(kind, [9])
    b = m + eq(kind, [8])
    assert a.logical_mapping[9] == b.logical_mapping[8] == m.num_logical_vars


# ---- enum and multiplier --------------------------------------------------------------


def test_quadratization_method_enum():
    assert list(QM.__members__) == [
        "ISHIKAWA", "ISHIKAWA_KZFD", "SUBSTITUTION", "SUBSTITUTION_KZFD", "DEFAULT"]
    assert [int(QM.__members__[n]) for n in QM.__members__] == [3, 0, 1, 2, 0]
    assert QM.DEFAULT == QM.ISHIKAWA_KZFD and QM.DEFAULT.name == "ISHIKAWA_KZFD"
    assert QM.DEFAULT != 0
    assert QM(4).name == "???" and int(QM(4)) == 4
    assert not hasattr(morvane, "ISHIKAWA")
    with pytest.raises(TypeError):
        QM.ISHIKAWA < QM.SUBSTITUTION


@pytest.fixture
def multiplier():
    saved = morvane.BinaryQuadraticModel.substituion_multiplier
    yield
    morvane.BinaryQuadraticModel.substituion_multiplier = saved


def test_multiplier_initial_value():
    run = subprocess.run(
        [sys.executable, "-c",
         "import morvane; print(morvane.IsingIntQuadraticModel.substituion_multiplier)"],
        capture_output=True, text=True, timeout=120)
    assert run.stdout.strip() == "1.01", run.stderr


def test_multiplier_is_shared(multiplier):
    morvane.IsingQuadraticModel.substituion_multiplier = 2.0
    for kind in KINDS:
        assert kind.model.substituion_multiplier == 2.0
    morvane.BinaryIntQuadraticModel.substituion_multiplier = 3
    value = morvane.BinaryQuadraticModel.substituion_multiplier
    assert value == 3.0 and type(value) is float
    instance = morvane.IsingIntQuadraticModel()
    instance.substituion_multiplier = 1.5
    assert instance.substituion_multiplier == morvane.BinaryQuadraticModel.substituion_multiplier
    assert morvane.BinaryQuadraticModel.substituion_multiplier == 1.5
    with pytest.raises(TypeError):
        morvane.BinaryQuadraticModel.substituion_multiplier = "x"
    assert morvane.BinaryQuadraticModel.substituion_multiplier == 1.5


def test_multiplier_weights_new_substitution_penalties(multiplier):
    kind = KINDS[0]
    p = kind.poly({(0, 1, 2): 1})
    one = kind.model(p, method=QM.SUBSTITUTION)
    kind.model.substituion_multiplier = 2.0
    two = kind.model(p, method=QM.SUBSTITUTION)
    # The penalty's pair term x0 x1 carries bound times multiplier.
    assert terms(two.logical_poly)[(0, 1)] == 2.0
    assert terms(one.logical_poly)[(0, 1)] == pytest.approx(1.01)


# ---- docstrings -------------------------------------------------------------------------


@kinds()
def test_docstrings(kind):
    model_name = "QUBO" if kind.binary else "Ising"
    coefs = "integer" if kind.integer else "real"
    cls = kind.model
    assert cls.__doc__.startswith(
        f"Is the quadratic model which represents the {model_name} model with {coefs} "
        "coefficients.")
    assert cls.__init__.__doc__.startswith(
        "__init__(*args, **kwargs)\n"
        f"Returns the {model_name} quadratic model initialized by input and constraints.")
    assert cls.input_matrix.__doc__ == "Equivalent to :class:`logical_matrix`."
    assert cls.num_logical_vars.__doc__.startswith(
        f"Returns the number of variables in the converted {model_name} quadratic model.")
