"""load_lp: the accepted language, the reader's messages and every formulation."""

import os

import pytest

import morvane
from morvane import InequalityFormulation as F

from loader_files import DATA, FORMULATIONS, lp, terms, write

PARSE = "parse error"


def load(tmp_path, text, *args):
    return morvane.load_lp(write(tmp_path, "m.lp", text), *args)


def test_example_file():
    model, names = morvane.load_lp(os.path.join(DATA, "example.lp"))
    assert names == {"x": 0, "y": 1}
    assert terms(model.input_poly) == {(0,): 2.0, (1,): 3.0, (0, 1): -0.5}
    [term] = model.input_constraints
    assert (term[0].label, term[1], str(term[0])) == ("c1", 1.0, "c1: q_0 + q_1 >= 1")


@pytest.mark.parametrize("text", [
    lp("MINIMIZE\n x + y").replace("Subject To", "Subject TO").replace("End", "eNd"),
    lp("Minimum x + y"), lp("max\n x"), lp().replace("Subject To", "s.t."),
    lp().replace("Subject To", "such that"), lp().replace("Binaries", "Bin"),
    lp(binaries="x y\nGenerals\nSemi-Continuous"), lp(binaries="x\ny \\ note"),
    "\\ leading comment\n\n" + lp(),
    lp().replace("\n", "\r\n"),
    lp(constraints=" c1: x + y >= -1\n x + y >= - 1\n c : x + y <= +1\n x +\n y < 2"),
    lp("Minimize\n obj : [ x * y + x ^ 2 ] / 2 + [ x * y ]/2 + .5 + 1. + 1.5e-3 + 2E+4"),
    lp("Minimize\n - x + y"), lp(binaries="x y\nGen", tail="End"),
    lp(tail="End \\ done"),
    lp().replace("Subject To", "Subject To\nBounds"),
])
def test_accepted(tmp_path, text):
    load(tmp_path, text)


@pytest.mark.parametrize("text", [
    "", lp("Minimise x + y"), lp().replace("Subject To", "Subject  To"),
    lp(constraints=" c1: x >= 1").replace("Subject To\n", "Subject To "),
    lp("  Minimize\n x + y"), lp("Minimize\n x+y"), lp("Minimize\n x +y"),
    lp("Minimize\n -x + y"), lp("Minimize\n 2x"), lp("Minimize\n obj:x"),
    lp(constraints=" x + y - 1 >= 0"), lp(constraints=" x >= y"), lp(constraints=" x>=1"),
    lp(constraints=" x + y =< 1"), lp("Minimize\n [x * y] / 2"), lp("Minimize\n [ x ^ 3 ] / 2"),
    lp(constraints=" [ x * y ] / 2 <= 1"), lp("Minimize\n 2 [ x * y ] / 2"),
    lp("Minimize"), lp(constraints=" x >= 1 y >= 1"), lp().replace("Binaries", "Bounds\nx <= 1"),
    lp(binaries="x y", tail="End"), lp(tail="Endless\n"), "\ufeff" + lp(),
    lp().replace("\n", "\r"), lp(binaries="x y\nGeneral\nz"),
    lp().replace("Binaries\nx y\n", ""),
])
def test_refused(tmp_path, text):
    with pytest.raises(RuntimeError, match=PARSE):
        load(tmp_path, text)


def test_parse_error_report(tmp_path, capfd):
    path = write(tmp_path, "m.lp", "Minimize\n x + y\nSubject To\n c1: x >= y\nBinaries\nx y\nEnd\n")
    with pytest.raises(RuntimeError) as err:
        morvane.load_lp(path)
    # A constraint that does not match ends the section; the types are missed there.
    assert str(err.value) == path + ":4:2: parse error"
    assert capfd.readouterr().err == path + ":4:2: parse error\n c1: x >= y\n ^\n"


def test_empty_file_report(tmp_path, capfd):
    path = write(tmp_path, "m.lp", "")
    with pytest.raises(RuntimeError, match=":1:1: parse error"):
        morvane.load_lp(path)
    assert capfd.readouterr().err.endswith(": parse error\n\n^\n")


@pytest.mark.parametrize("objective, expected", [
    ("Minimize\n x + 2 y", {(0,): 1, (1,): 2}),
    ("Maximize\n x + 2 y", {(0,): -1, (1,): -2}),
    ("Minimize\n x + 3", {(0,): 1, (): 3}), ("Maximize\n x + 3", {(0,): -1, (): -3}),
    ("Minimize\n [ 4 x * y ] / 2", {(0, 1): 2}), ("Minimize\n [ x ^ 2 ] / 2", {(0,): 0.5}),
    ("Minimize\n x + y - x", {(1,): 1}), ("Minimize\n 0 x + y", {(1,): 1}),
    ("Minimize\n - [ - x * y - 2 y ^ 2 ] / 2", {(0, 1): 0.5, (1,): 1}),
])
def test_objective(tmp_path, objective, expected):
    model, names = load(tmp_path, lp(objective))
    assert names["x"] == 0 and names.get("y", 1) == 1
    assert terms(model.input_poly) == pytest.approx(expected)


def test_constraint_polynomials_and_names(tmp_path):
    text = lp("Minimize\n x", " [ 4 x * y ] + z <= 4\n [ x * x ] + w >= 1\n c: z - z <= 1",
              "x y z w v")
    model, names = load(tmp_path, text)
    assert names == {"x": 0, "y": 1, "z": 2, "w": 3}
    texts = [str(t[0]) for t in model.input_constraints]
    assert texts == ["4 q_0 q_1 + q_2 <= 4", "q_0 + q_3 >= 1", "c: 0 <= 1"]


@pytest.mark.parametrize("formulation", FORMULATIONS + [F.Default])
@pytest.mark.parametrize("constraint, message", [
    ("x + y = 3", "second argument must be in expected range"),
    ("x - x = 1", "second argument must be in expected range"),
    ("x + y <= -1", "second argument must NOT be less than expected minimum value"),
    ("x + y < -1", "second argument must NOT be less than expected minimum value"),
    ("x + y >= 3", "second argument must NOT be greater than expected maximum value"),
    ("x + y > 3", "second argument must NOT be greater than expected maximum value"),
])
def test_unreachable_right_side(tmp_path, formulation, constraint, message):
    with pytest.raises(ValueError, match=message):
        load(tmp_path, lp(constraints=" " + constraint), formulation)


@pytest.mark.parametrize("binaries", ["x", "", "x\nBinaries\ny"])
def test_not_binary(tmp_path, binaries):
    with pytest.raises(RuntimeError, match="Cannot treat not-binary variables"):
        load(tmp_path, lp(binaries=binaries))


def test_binary_check_after_constraints(tmp_path):
    with pytest.raises(ValueError):
        load(tmp_path, lp(constraints=" x + y >= 3", binaries="x"))


# Smallest value of the model's penalty at an assignment of its input
# variables, over every value of its slack and auxiliary variables.
def min_penalty(model, assignment):
    poly = model.logical_model_poly
    mapping = model.logical_mapping
    fixed = {mapping[k]: v for k, v in enumerate(assignment)}
    free = [i for i in range(model.num_logical_vars) if i not in fixed]
    best = None
    for bits in range(1 << len(free)):
        values = dict(fixed)
        values.update({i: (bits >> j) & 1 for j, i in enumerate(free)})
        value = float(poly.decode(values))
        best = value if best is None else min(best, value)
    return best


@pytest.mark.parametrize("formulation", FORMULATIONS)
@pytest.mark.parametrize("relation, feasible", [
    ("<= 1", lambda s: s <= 1), ("< 1", lambda s: s <= 1),
    (">= 2", lambda s: s >= 2), ("> 2", lambda s: s >= 2), ("= 2", lambda s: s == 2),
])
def test_formulations_penalise_exactly_the_violations(tmp_path, formulation, relation, feasible):
    text = lp("Minimize\n 0", " x + y + z " + relation, "x y z")
    model, names = load(tmp_path, text, formulation)
    relaxed = formulation in (F.Relaxation, F.RelaxationLinear, F.RelaxationQuadra)
    for bits in range(8):
        assignment = [(bits >> k) & 1 for k in range(3)]
        p = min_penalty(model, assignment)
        if not relaxed or relation.startswith("="):
            assert (abs(p) < 1e-9) == feasible(sum(assignment)), (assignment, p)
        elif not feasible(sum(assignment)):
            assert p > 0


def test_relaxation_choice(tmp_path):
    text = lp("Minimize\n 0", " [ x * y ] + z <= 1\n x + z <= 1\n [ x * x ] + z <= 1", "x y z")
    model, _ = load(tmp_path, text, F.Relaxation)
    linear, quadratic, merged = (t[0].penalty for t in model.input_constraints)
    # The linear relaxation keeps the degree; the quadratic squares.
    assert max(len(k) for k in terms(linear)) == 2 and () not in terms(linear)
    assert terms(quadratic) == terms(merged)
    assert () in terms(quadratic)


def test_variables_numbered_after_slack(tmp_path):
    text = lp("Minimize\n x", " x + y + z <= 2\n w >= 1", "x y z w")
    model, names = load(tmp_path, text, F.Unary)
    mapping = model.logical_mapping
    assert [mapping[names[v]] for v in "xyz"] == [0, 1, 2]
    assert mapping[names["w"]] == 3 + 2


def test_defaults_and_keywords(tmp_path):
    path = write(tmp_path, "m.lp", lp(constraints=" x + y <= 1"))
    a = morvane.load_lp(path)[0]
    b = morvane.load_lp(path, quadratization_method=morvane.QuadratizationMethod.SUBSTITUTION)[0]
    c = morvane.load_lp(path, F.Default, morvane.QuadratizationMethod(0))[0]
    assert str(a.logical_model_poly) == str(b.logical_model_poly) == str(c.logical_model_poly)


def test_missing_file(tmp_path):
    with pytest.raises(RuntimeError, match="open"):
        morvane.load_lp(str(tmp_path / "absent.lp"))
