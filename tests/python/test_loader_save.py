"""save_lp and save_qplib: file texts, refusals, atomic replacement, and
write-read round trips over random models."""

import os

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

import morvane as M
from morvane import constraint as C

from loader_files import renamed, terms

SAVES = [(M.save_lp, M.load_lp, "lp"), (M.save_qplib, M.load_qplib, "qplib")]


def model(objective, *constraints):
    if not constraints:
        return M.BinaryQuadraticModel(objective, C.penalty(objective * 0))
    total = constraints[0]
    for c in constraints[1:]:
        total = total + c
    return M.BinaryQuadraticModel(objective, total)


x = M.gen_symbols(M.BinaryPoly, 6)


def test_lp_text(tmp_path):
    m = M.BinaryQuadraticModel(2 * x[0] * x[1] - x[1] + 3,
                               C.less_equal(x[0] + x[1], 1, label="c1") * 5)
    path = str(tmp_path / "m.lp")
    assert M.save_lp(m, path) is None
    assert open(path).read() == ("Minimize\n- x_1 + [ 4 x_0 * x_1 ] / 2 + 3\nSubject To\n"
                                 "c1: x_0 + x_1 <= 1\nBinaries\nx_0 x_1\nEnd\n")


@pytest.mark.parametrize("constraint, line", [
    (C.less_equal(x[0] + x[1] + 1, 2), "x_0 + x_1 <= 1"),
    (C.equal_to(x[0] - x[1], 0), "x_0 - x_1 = 0"),
    (C.penalty(x[0] + x[1], lt=2), "x_0 + x_1 <= 1.9999999999"),
    (C.penalty(x[0] + x[1], gt=0), "x_0 + x_1 >= 1e-10"),
    (C.equal_to(x[0] * x[1] * 0.25 + x[2], 1), "x_2 + [ 0.25 x_0 * x_1 ] = 1"),
    (C.equal_to(x[0] * x[1] * 0.25, 0.25), " [ 0.25 x_0 * x_1 ] = 0.25"),
    (C.less_equal(x[0] / 3 + x[1], 1), "0.3333333333333333 x_0 + x_1 <= 1"),
    (C.less_equal(x[0] + x[1], 5), "0 x_0 = 0"),
])
def test_lp_constraint_lines(tmp_path, constraint, line):
    path = str(tmp_path / "m.lp")
    M.save_lp(model(x[0] + x[1], constraint), path)
    assert open(path).read().splitlines()[3] == line
    M.load_lp(path)


def test_lp_wrapping_and_long_label(tmp_path):
    objective = sum((x[i % 6] * 0 + 1.5 * M.gen_symbols(M.BinaryPoly, 40)[i]
                     for i in range(40)), M.BinaryPoly())
    label = "c" * 90
    m = model(objective, C.less_equal(x[0] + x[1], 1, label=label))
    path = str(tmp_path / "m.lp")
    M.save_lp(m, path)
    lines = open(path).read().splitlines()
    assert all(len(line) <= 80 for line in lines if not line.startswith("c"))
    assert label + ":" in lines
    loaded = M.load_lp(path)[0]
    assert [t[0].label for t in loaded.input_constraints] == [label]


@pytest.mark.parametrize("m, message", [
    (lambda: model(x[0], C.less_equal(x[0] + x[1], 1, label="one hot")), "not an LP name"),
    (lambda: model(x[0], C.penalty(x[0] * 0 + 3)), "can never be satisfied"),
    (lambda: model(x[0] / 0.0), "not finite"),
])
def test_lp_refusals_leave_no_file(tmp_path, m, message):
    path = tmp_path / "m.lp"
    with pytest.raises(ValueError, match=message):
        M.save_lp(m(), str(path))
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("save, load, ext", SAVES)
def test_failed_open_names_file(tmp_path, save, load, ext):
    path = str(tmp_path / "missing" / ("m." + ext))
    expected = ("File " + path + " not found") if ext == "lp" else ("could not open file " + path)
    with pytest.raises(RuntimeError) as err:
        save(model(x[0]), path)
    assert str(err.value) == expected


@pytest.mark.parametrize("save, load, ext", SAVES)
def test_existing_file_replaced_atomically(tmp_path, save, load, ext):
    path = tmp_path / ("m." + ext)
    path.write_text("old")
    os.chmod(path, 0o640)
    save(model(x[0] + x[1]), str(path))
    assert (os.stat(path).st_mode & 0o777) == 0o640
    assert os.listdir(tmp_path) == ["m." + ext]
    load(str(path))


def test_save_lp_keeps_model_and_swapped_arguments(tmp_path):
    m = model(x[0] * x[1] * x[2], C.less_equal(x[0] + x[1], 1))
    before = str(m.logical_model_poly)
    M.save_lp(m, str(tmp_path / "m.lp"))
    assert str(m.logical_model_poly) == before
    with pytest.raises(TypeError):
        M.save_lp(str(tmp_path / "m.lp"), m)


def test_qplib_text(tmp_path):
    path = str(tmp_path / "m.qplib")
    M.save_qplib(model(2 * x[0] * x[1] - x[1] + 3), path)
    text = open(path).read()
    assert "# problem type\nQBL\n" in text
    assert "# quadratic terms\n1\n1 2 4\n\n# linear terms\n0\n1\n2 -1\n\n# constant\n3\n" in text
    assert text.endswith("# constraint names\n0\n")


# ---- round trips -------------------------------------------------------------------

# Dyadic coefficients keep every range sum exact, so both sides compute the
# same expected ranges; the objective takes any finite number.
dyadic = st.integers(-40, 40).map(lambda k: k / 8).filter(lambda v: v != 0)
real = st.floats(-1e6, 1e6, allow_nan=False).filter(lambda v: abs(v) > 1e-6)
index = st.integers(0, 5)


@st.composite
def polys(draw, coef, degree=2, min_terms=0):
    p = M.BinaryPoly()
    for _ in range(draw(st.integers(min_terms, 5))):
        v = draw(st.lists(index, min_size=1, max_size=degree, unique=True))
        term = draw(coef)
        for i in v:
            term = term * x[i]
        p = p + term
    return p + draw(coef) if draw(st.booleans()) else p


@st.composite
def constraints(draw):
    p = draw(polys(dyadic, min_terms=1))
    lo, hi = 0, 0
    for key, v in p.asdict().items():
        if key:
            hi, lo = (hi + v, lo) if v > 0 else (hi, lo + v)
        else:
            hi, lo = hi + v, lo + v
    value = draw(st.integers(int(lo * 8), int(hi * 8))) / 8
    label = draw(st.sampled_from(["", "c", "x[1]", "row_7"]))
    kind = draw(st.sampled_from(["le", "ge", "eq"]))
    if kind == "eq":
        return C.equal_to(p, value, label=label)
    if kind == "le":
        return C.less_equal(p, value, label=label)
    return C.greater_equal(p, value, label=label)


@pytest.mark.parametrize("save, load, ext", SAVES)
@settings(max_examples=60, deadline=None,
          suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(objective=polys(real), rows=st.lists(constraints(), max_size=3),
       bits=st.lists(st.integers(0, 1), min_size=6, max_size=6))
def test_round_trip(tmp_path, save, load, ext, objective, rows, bits):
    m = model(objective, *rows)
    # One file, replaced by every example.
    path = str(tmp_path / ("m." + ext))
    save(m, path)
    back, names = load(path)
    to_logical = {int(name[2:]) if ext == "lp" else int(name): i for name, i in names.items()}
    from_input = {i: logical_index for logical_index, i in to_logical.items()}
    expected = terms(m.logical_poly)
    if ext == "qplib":
        # Six significant digits are kept at least; more only where needed.
        assert renamed(back.input_poly, from_input).keys() == expected.keys()
        assert renamed(back.input_poly, from_input) == pytest.approx(expected, rel=1e-15)
    else:
        assert renamed(back.input_poly, from_input) == expected
    assert [t[0].label for t in back.input_constraints] == [t[0].label for t in m.input_constraints]
    # Every constraint judges every assignment as before.
    mapping = m.logical_mapping
    logical = {mapping[i]: b for i, b in enumerate(bits) if i in mapping}
    read = [0] * (max(names.values(), default=-1) + 1)
    for logical_index, input_index in to_logical.items():
        read[input_index] = logical.get(logical_index, 0)
    judged = [ok for _, ok in back.check_constraints(read)]
    assert judged == [ok for _, ok in m.check_constraints(bits)]
