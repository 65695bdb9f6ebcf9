"""Helpers of the model-file tests: small files written into a temporary
directory, and a model's polynomials read back in file-name terms."""

import os

import morvane
from morvane import BinaryPoly

DATA = os.path.join(os.path.dirname(__file__), os.pardir, "data", "loader")

FORMULATIONS = [morvane.InequalityFormulation(v) for v in range(9)]


def write(tmp_path, name, text, mode="w"):
    path = tmp_path / name
    with open(path, mode) as f:
        f.write(text)
    return str(path)


def lp(objective="Minimize\n x + y", constraints="", binaries="x y", tail="End\n"):
    return ("%s\nSubject To\n%s\nBinaries\n%s\n%s" % (objective, constraints, binaries, tail))


def terms(poly):
    """{sorted variable tuple: coefficient} of a polynomial."""
    out = {}
    for key, value in poly.asdict().items():
        out[tuple(sorted(key))] = value
    return out


def renamed(poly, mapping):
    """The terms of `poly` with each variable index replaced through `mapping`."""
    return {tuple(sorted(mapping[i] for i in key)): v for key, v in terms(poly).items()}
