"""load_qplib: sections, header decoding, checked numbers and constraint building."""

import os

import pytest

import morvane
from morvane import InequalityFormulation as F

from loader_files import DATA, FORMULATIONS, terms, write


def qplib(type_="QBL", sense="minimize", n="3", m="2", quadratic="2\n1 2 4\n2 1 4",
          linear="0\n2\n1 1.5D+00\n3 -2", constant="1",
          rows_q="0", rows="4\n1 1 1\n1 2 1\n2 2 1\n2 3 1", infinity="1.0e+20",
          lower="-1.0e+20\n1\n2 1", upper="1.0e+20\n1\n1 1", start="0\n0",
          names="0", row_names="1\n1 pair"):
    parts = ["! comment", "name", type_, sense, n]
    kind = type_[2].upper()
    if kind not in "NB":
        parts.append(m)
    if type_[0].upper() != "L":
        parts.append(quadratic)
    parts += [linear, constant]
    if kind in "DCQ":
        parts.append(rows_q)
    if kind not in "NB":
        parts.append(rows)
    parts.append(infinity)
    if kind not in "NB":
        parts += [lower, upper]
    parts += [start] * (3 if kind not in "NB" else 2)
    parts += [names, row_names]
    return "\n".join(parts) + "\n"


def load(tmp_path, text, *args):
    return morvane.load_qplib(write(tmp_path, "m.qplib", text), *args)


def test_example_file():
    model, names = morvane.load_qplib(os.path.join(DATA, "example.qplib"))
    assert names == {"a": 0, "b": 1, "c": 2}
    assert terms(model.input_poly) == {(0, 1): 4.0, (0,): 1.5, (2,): -2.0, (): 1.0}
    texts = [(t[0].label, str(t[0]), t[1]) for t in model.input_constraints]
    assert texts == [("pair", "pair: q_0 + q_1 <= 1", 1.0), ("", "q_1 + q_2 >= 1", 1.0)]


@pytest.mark.parametrize("changes, expected", [
    ({}, {(0, 1): 4.0, (0,): 1.5, (2,): -2.0, (): 1.0}),
    ({"sense": "MAXIMIZE"}, {(0, 1): -4.0, (0,): -1.5, (2,): 2.0, (): -1.0}),
    ({"type_": "qbl"}, None), ({"type_": "qBl"}, None), ({"sense": "Minimize"}, None),
    ({"quadratic": "1\n2 2 3.0"}, {(1,): 1.5, (0,): 1.5, (2,): -2.0, (): 1.0}),
    ({"quadratic": "2\n1 2 4\n1 2 -4"}, {(0,): 1.5, (2,): -2.0, (): 1.0}),
    ({"linear": "1.0d+01\n0", "constant": "0"}, {(0, 1): 4.0, (0,): 10, (1,): 10, (2,): 10}),
    ({"n": "3 # variables", "constant": "   # note\n% note\n \t \n1"}, None),
])
def test_objective(tmp_path, changes, expected):
    model, _ = load(tmp_path, qplib(**changes))
    if expected is not None:
        assert terms(model.input_poly) == pytest.approx(expected)


@pytest.mark.parametrize("changes, error, message", [
    ({"type_": "QBLX"}, RuntimeError, "Invalid problem type"),
    ({"type_": "QML"}, RuntimeError, "Invalid problem type"),
    ({"type_": "QBX"}, RuntimeError, "Invalid problem type"),
    ({"sense": "MIN"}, RuntimeError, "Invalid problem sense"),
    ({"quadratic": "1\n0 1 4"}, RuntimeError, "Invalid index 0"),
    ({"quadratic": "1\n1 4 4"}, RuntimeError, "Invalid index 4"),
    ({"rows": "1\n3 1 1"}, RuntimeError, "Invalid index 3"),
    ({"row_names": "2\n1 a"}, RuntimeError, "File unexpectedly ended"),
    # Numbers are checked: nothing malformed reads as 0.
    ({"constant": "x1"}, RuntimeError, r"^Invalid number on line 14$"),
    ({"linear": "0\n1\n1 1.5q"}, RuntimeError, r"^Invalid number on line 12$"),
    ({"linear": "0\n1\n1"}, RuntimeError, r"^Invalid number on line 12$"),
    ({"n": "-3"}, RuntimeError, r"^Invalid number on line 5$"),
    ({"infinity": "nan"}, RuntimeError, "Invalid number on line"),
    ({"names": "1\n1"}, RuntimeError, "Missing name on line"),
    ({"lower": "1.0e+20\n0"}, RuntimeError, "Cannot set constraint bound to infinity on constraint 1"),
    ({"lower": "3\n0", "upper": "3\n0"}, ValueError, "second argument must be in expected range"),
    ({"lower": "2\n0", "upper": "1\n0"}, ValueError, "third argument must NOT be less than second one"),
    ({"upper": "-1\n0", "lower": "-1.0e+20\n0"}, ValueError,
     "second argument must NOT be less than expected minimum value"),
    ({"lower": "3\n0", "upper": "1.0e+20\n0"}, ValueError,
     "second argument must NOT be greater than expected maximum value"),
])
def test_refused(tmp_path, changes, error, message):
    with pytest.raises(error, match=message):
        load(tmp_path, qplib(**changes))


def test_crlf_blank_lines_are_blank(tmp_path):
    text = qplib().replace("\n", "\n\n").replace("\n", "\r\n")
    model, names = load(tmp_path, text)
    assert names == {"a": 0, "b": 1, "c": 2} or names == {"0": 0, "1": 1, "2": 2}


def test_names(tmp_path):
    _, names = load(tmp_path, qplib(names="2\n1 alpha\n2 2"))
    assert names == {"alpha": 0, "2": 2}
    assert load(tmp_path, qplib(type_="QBB", names="0", row_names="0"))[1] == {
        "0": 0, "1": 1, "2": 2}


@pytest.mark.parametrize("lower, upper, text", [
    ("-1.0e+20\n0", "2.0e+20\n0", "-infinity <= q_0 + q_1 <= infinity"),
    ("0\n0", "2\n0", "0 <= q_0 + q_1 <= 2"),
    ("1\n0", "5\n0", "1 <= q_0 + q_1 <= 5"),
    ("1\n0", "1.00000000005\n0", "q_0 + q_1 == 1"),
])
def test_constraint_cases(tmp_path, lower, upper, text):
    model, _ = load(tmp_path, qplib(m="1", rows="2\n1 1 1\n1 2 1", lower=lower, upper=upper,
                                    row_names="0"))
    [term] = model.input_constraints
    assert str(term[0]) == text
    assert term[0].is_satisfied([1, 1, 0]) == (text != "q_0 + q_1 == 1")


@pytest.mark.parametrize("formulation", FORMULATIONS)
def test_every_formulation_reads(tmp_path, formulation):
    model, _ = load(tmp_path, qplib(), formulation)
    assert len(model.input_constraints) == 2


def test_missing_file(tmp_path):
    path = str(tmp_path / "absent.qplib")
    with pytest.raises(RuntimeError, match="^Could not open file " + path):
        morvane.load_qplib(path)
