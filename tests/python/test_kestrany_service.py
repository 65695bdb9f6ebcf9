"""The annealing-service client end to end against the stand-in service (a
child process: a solve keeps the interpreter lock while it waits), which
checks every request and really solves: token checks, optimal solutions of
small models of every input kind, constraints, warnings and Ctrl-C."""

import itertools
import math
import os
import signal
import subprocess
import sys

import pytest

import morvane
from morvane import client
from morvane.constraint import one_hot

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "standins"))

import annealing_service  # noqa: E402

TOKEN = "service-token"


@pytest.fixture(scope="module")
def service():
    with annealing_service.AnnealingServiceProcess(
            token=TOKEN, default_timeout_ms=200, seed=7) as s:
        yield s


@pytest.fixture
def kc(service):
    service.reset()
    return client.KestranyClient(TOKEN, service.url)


def energy(terms, values):
    return sum(c * (1 if not m else math.prod(values[i] for i in m))
               for m, c in terms.items())


def brute_minimum(terms, n, spins):
    domain = (-1, 1) if spins else (0, 1)
    return min(energy(terms, v) for v in itertools.product(domain, repeat=n))


# Small models as {indices: coefficient}; the constant term under ().
MODEL = {(0, 1): 2, (1, 2): -3, (0, 3): 1, (0,): -1, (2,): 1, (3,): -2, (): 5}


def poly_of(generator, terms):
    x = generator.array(4)
    f = x[0] * 0
    for m, c in terms.items():
        term = c
        for i in m:
            term = term * x[i]
        f = f + term
    return f


def matrix_of(cls, terms):
    m = cls(4)
    for idx, c in terms.items():
        if idx:
            m[idx[0], idx[-1]] = c
    return m


@pytest.mark.parametrize("generator, spins", [
    (morvane.BinarySymbolGenerator, False), (morvane.BinaryIntSymbolGenerator, False),
    (morvane.IsingSymbolGenerator, True), (morvane.IsingIntSymbolGenerator, True)])
def test_polynomials_are_solved_to_optimality(kc, generator, spins):
    r = kc.solve(poly_of(generator(), MODEL))
    (best,) = r.solutions
    assert set(best.values) <= ({-1, 1} if spins else {0, 1})
    assert best.energy == pytest.approx(energy(MODEL, best.values))
    assert best.energy == pytest.approx(brute_minimum(MODEL, 4, spins))
    assert r.execution_parameters.version == "standin-1.0"
    assert r.timing.annealing_time > 0


@pytest.mark.parametrize("cls, constant, spins", [
    (morvane.BinaryMatrix, 2.5, False), (morvane.BinaryIntMatrix, 2, False),
    (morvane.IsingMatrix, 2.5, True), (morvane.IsingIntMatrix, 2, True)])
def test_matrices_are_solved_to_optimality(kc, cls, constant, spins):
    terms = {k: v for k, v in MODEL.items() if k}
    r = kc.solve(matrix_of(cls, terms), constant)
    (best,) = r.solutions
    want = {**terms, (): constant}
    assert best.energy == pytest.approx(energy(want, best.values))
    assert best.energy == pytest.approx(brute_minimum(want, 4, spins))


def test_outputs_choose_what_comes_back(kc):
    o = kc.parameters.outputs
    o.num_outputs, o.energies, o.duplicate = 0, False, True
    kc.parameters.num_gpus = 0
    r = kc.solve(poly_of(morvane.BinarySymbolGenerator(), MODEL))
    assert len(r) > 1 and all(s.energy != s.energy for s in r)  # NaN: energies off
    assert r.execution_parameters.num_gpus == 1


@pytest.mark.parametrize("token", ["", "wrong"])
def test_the_token_is_checked_before_anything_is_posted(service, kc, token):
    kc.token = token
    with pytest.raises(RuntimeError, match="^status: unauthorized$"):
        kc.solve(poly_of(morvane.BinarySymbolGenerator(), MODEL))
    assert service.count("/solve") == 0
    with pytest.raises(RuntimeError, match="^status unauthorized$"):
        kc.version


def test_version(kc):
    assert kc.version == "standin-1.0"


def test_service_message_is_a_warning(service, kc):
    service.configure(message="queue is long")
    with pytest.warns(RuntimeWarning, match="^queue is long$"):
        kc.solve(poly_of(morvane.BinarySymbolGenerator(), MODEL))


def test_service_error_reply(service, kc):
    service.configure(max_variables=2)
    with pytest.raises(RuntimeError, match=r"^polynomial\[\d\]: a variable index must be an integer from 0 to 1$"):
        kc.solve(poly_of(morvane.BinarySymbolGenerator(), MODEL))


@pytest.mark.parametrize("generator", [morvane.BinarySymbolGenerator,
                                       morvane.BinaryIntSymbolGenerator])
def test_constraints_go_out_natively_and_are_met(service, kc, generator):
    q = generator().array(4)
    model = -q[0] - 2 * q[1] - q[2] + q[3] + one_hot(q[0] + q[1] + q[2])
    result = morvane.Solver(kc).solve(model)
    body = service.last("/solve")["body"]
    assert '"constraints":[{"multiplier":' in body
    assert '"op":"EQ","right":1' in body
    values = result[0].values
    assert [values[i] for i in range(4)] == [0, 1, 0, 0]


def test_ctrl_c_while_the_service_computes(service, kc):
    service.hold("/solve")
    origin = service.url
    sender = subprocess.Popen([sys.executable, "-c", f"""
import json, os, signal, time, urllib.request
while json.loads(urllib.request.urlopen("{origin}/_standin/stats").read())["held"] < 1:
    time.sleep(0.01)
os.kill({os.getpid()}, signal.SIGINT)
"""])
    try:
        with pytest.raises(RuntimeError, match="^KeyboardInterrupt$"):
            kc.solve(poly_of(morvane.BinarySymbolGenerator(), MODEL))
    finally:
        sender.wait(timeout=30)
        service.release()
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    service.reset()
    assert len(kc.solve(poly_of(morvane.BinarySymbolGenerator(), MODEL))) == 1
