"""Solver end to end against the local stand-in of the annealing service."""

import gc
import math
import os
import subprocess
import sys
import signal
import textwrap
import time

import numpy as np
import pytest

import morvane
from morvane import (BinaryIntMatrix, BinaryIntPoly, BinaryIntQuadraticModel, BinaryMatrix,
                     BinaryPoly, BinaryQuadraticModel, IsingIntMatrix, IsingIntPoly, IsingMatrix,
                     IsingPoly, Solver, gen_symbols)
from morvane import constraint as C
from morvane.client import KestranyClient

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "standins"))
import annealing_service  # noqa: E402

TOKEN = "solver-test-token"


@pytest.fixture(scope="module")
def service():
    s = annealing_service.AnnealingServiceProcess(token=TOKEN, seed=7, default_timeout_ms=100)
    yield s
    s.close()


@pytest.fixture
def client(service):
    c = KestranyClient()
    c.url = service.url
    c.token = TOKEN
    c.parameters.timeout = 100
    return c


@pytest.fixture
def solver(client):
    return Solver(client)


def energy_of(poly, values):
    return poly.decode(values) if isinstance(values, dict) else poly.decode(list(values))


# ---- construction and options -------------------------------------------------------

def test_default_solver():
    s = Solver()
    assert (s.embedding_time_limit, s.chain_strength) == (1000, 1.0)
    assert s.deduplicate and s.filter_solution and s.sort_solution
    assert s.client_result is None and s.logical_result is None and s.execution_time is None
    assert isinstance(s.client, KestranyClient)
    assert s.client.token == ""


@pytest.mark.parametrize("args, kwargs", [((None,), {}), ((1,), {}), ((), {"client": None}),
                                          ((KestranyClient(),), {"chain_strength": 2.0})])
def test_constructor_refuses(args, kwargs):
    with pytest.raises(TypeError):
        Solver(*args, **kwargs)


@pytest.mark.parametrize("name, value, read", [
    ("chain_strength", 2, 2.0), ("embedding_time_limit", -5, -5),
    ("sort_solution", None, False), ("sort_solution", 0, False), ("deduplicate", 2, True),
    ("filter_solution", np.bool_(False), False),
])
def test_option_conversions(name, value, read):
    s = Solver()
    setattr(s, name, value)
    got = getattr(s, name)
    assert got == read and type(got) is type(read)


@pytest.mark.parametrize("name, value", [
    ("chain_strength", "2"), ("embedding_time_limit", 2.5), ("embedding_time_limit", 2**63),
    ("filter_solution", "yes"), ("filter_solution", [1]),
])
def test_option_refusals(name, value):
    with pytest.raises(TypeError):
        setattr(Solver(), name, value)


@pytest.mark.parametrize("name", ["client_result", "logical_result", "execution_time"])
def test_read_only_properties(name):
    with pytest.raises(AttributeError):
        setattr(Solver(), name, None)


def test_docstrings():
    assert Solver.__init__.__doc__.startswith("__init__(client=None)\nConstructor")
    assert Solver.solve.__doc__.startswith(
        "solve(*args, **kwargs)\nSolve a given input or logical model.")
    assert Solver.embedding_time_limit.__doc__ == ""
    assert Solver.client.__doc__.startswith("A client class of Morvane SDK.\n")
    assert "(self" not in Solver.solve.__doc__


@pytest.mark.parametrize("value", [None, 1, "KestranyClient", KestranyClient])
def test_client_setter_refuses(value, solver):
    solver.chain_strength = 3.0
    with pytest.raises(ValueError, match="^Invalid type of client$"):
        solver.client = value
    assert solver.chain_strength == 3.0


def test_client_assignment_resets_options_and_results(solver, client):
    x = gen_symbols(BinaryPoly, 2)
    solver.solve(x[0] + x[1])
    solver.chain_strength, solver.embedding_time_limit, solver.sort_solution = 2.0, 5, False
    seen = solver.client
    solver.client = client
    assert (solver.chain_strength, solver.embedding_time_limit, solver.sort_solution) == (
        1.0, 1000, True)
    assert solver.client_result is None and solver.logical_result is None
    assert solver.execution_time is None
    assert seen.url == client.url  # the earlier client object still reads a live client


def test_solver_keeps_its_own_client_copy(client, solver):
    client.token = "changed"
    assert solver.client.token == TOKEN
    solver.client.token = "inner"
    assert client.token == "changed"
    assert solver.client is solver.client or solver.client.token == "inner"


def test_subclass_instance_is_accepted(client):
    class Mine(KestranyClient):
        pass

    m = Mine()
    m.url = client.url
    s = Solver()
    s.client = m
    assert type(s.client) is KestranyClient and s.client.url == client.url


# ---- solving --------------------------------------------------------------------------

def test_poly_solution_energies_and_types(solver):
    x = gen_symbols(BinaryPoly, 3)
    f = 2 * x[0] * x[1] * x[2] - x[0] * x[1] + x[2] + 1
    result = solver.solve(f)
    assert type(result) is morvane.SolverResult
    assert len(result) >= 1
    energies = [s.energy for s in result]
    assert energies == sorted(energies)
    for s in result:
        assert s.energy == pytest.approx(energy_of(f, s.values))
        assert set(s.values) == {0, 1, 2}  # the auxiliary variable is not reported
        assert s.is_feasible
    assert result[0].energy == 0.0
    assert type(solver.logical_result) is morvane.LogicalResult
    assert solver.execution_time == solver.client_result.annealing_time_ms


@pytest.mark.parametrize("make, result_class", [
    (lambda: gen_symbols(BinaryIntPoly, 3), morvane.SolverResultInt),
    (lambda: gen_symbols(IsingPoly, 3), morvane.SolverResult),
    (lambda: gen_symbols(IsingIntPoly, 3), morvane.SolverResultInt),
])
def test_other_polynomial_kinds(solver, make, result_class):
    x = make()
    f = x[0] * x[1] - 2 * x[1] * x[2] + x[0] - 3
    result = solver.solve(f)
    assert type(result) is result_class
    assert type(solver.logical_result) is morvane.LogicalResult
    for s in result:
        assert s.energy == energy_of(f, s.values)
        if isinstance(x[0], (IsingPoly, IsingIntPoly)):
            assert set(s.values.values()) <= {-1, 1}


def test_constraints_filter_and_feasibility(solver):
    x = gen_symbols(BinaryPoly, 4)
    objective = -(x[0] + x[1] + x[2] + x[3])
    c = C.less_equal(x[0] + x[1] + x[2] + x[3], 2) + C.equal_to(x[0] + x[1], 1)
    model = objective + 4 * c
    solver.client.parameters.outputs.num_outputs = 0
    result = solver.solve(model)
    assert all(s.is_feasible for s in result)
    for s in result:
        v = s.values
        assert sum(v.values()) <= 2 and v[0] + v[1] == 1
        assert s.energy == energy_of(objective, v)
    assert result[0].energy == -2.0
    solver.filter_solution = False
    solver.deduplicate = False
    everything = solver.solve(model)
    assert len(everything) >= len(result)
    assert len(solver.logical_result) >= len(everything) or not solver.deduplicate


def test_infeasible_solutions_kept_when_filtering_is_off(solver):
    x = gen_symbols(BinaryPoly, 2)
    # the objective pulls both variables up against a one-hot constraint of weight 0
    model = -(x[0] + x[1]) + 0 * C.one_hot(x[0] + x[1])
    solver.filter_solution = False
    result = solver.solve(model)
    assert any(not s.is_feasible for s in result)
    solver.filter_solution = True
    assert all(s.is_feasible for s in solver.solve(model))


@pytest.mark.parametrize("matrix_class, constant, result_class", [
    (BinaryMatrix, -2.5, morvane.SolverResult), (BinaryIntMatrix, -3, morvane.SolverResultInt),
    (IsingMatrix, -1.5, morvane.SolverResult), (IsingIntMatrix, -4, morvane.SolverResultInt),
])
def test_matrix_with_negative_constant(solver, matrix_class, constant, result_class):
    m = matrix_class(3)
    m[0, 0], m[0, 1], m[1, 2] = 1, -2, 1
    result = solver.solve(m, constant)
    assert type(result) is result_class
    poly = m.to_Poly() + constant
    for s in result:
        assert s.energy == pytest.approx(energy_of(poly, s.values))
    best = min(poly.decode(list(v)) for v in np.ndindex(*(2,) * 3)) if matrix_class in (
        BinaryMatrix, BinaryIntMatrix) else None
    if best is not None:
        assert result[0].energy == best


@pytest.mark.parametrize("matrix_class, constant", [(BinaryIntMatrix, 1.5),
                                                    (BinaryIntMatrix, 2**31),
                                                    (IsingIntMatrix, 1.5)])
def test_integer_matrix_constant_must_be_int32(solver, matrix_class, constant):
    with pytest.raises(TypeError):
        solver.solve(matrix_class(2), constant)


def test_real_matrix_takes_int_constant(solver):
    m = BinaryMatrix(1)
    result = solver.solve(matrix=m, constant=2)
    assert all(s.energy == 2.0 for s in result)


@pytest.mark.parametrize("kind, make, result_class", [
    (BinaryPoly, lambda x: C.one_hot(x), morvane.SolverResult),
    (BinaryPoly, lambda x: 2.0 * C.one_hot(x), morvane.SolverResult),
    (BinaryPoly, lambda x: C.one_hot(x) + C.one_hot(x[:2]), morvane.SolverResult),
    # an integer constraint alone weighs 1.0 and solves as a real model
    (BinaryIntPoly, lambda x: C.one_hot(x), morvane.SolverResult),
    (BinaryIntPoly, lambda x: 2 * C.one_hot(x), morvane.SolverResultInt),
    (BinaryIntPoly, lambda x: C.one_hot(x) + C.one_hot(x[:2]), morvane.SolverResultInt),
])
def test_constraint_inputs(solver, kind, make, result_class):
    x = gen_symbols(kind, 3)
    result = solver.solve(make(x))
    assert type(result) is result_class
    assert result and all(s.is_feasible for s in result)
    assert all(s.energy == 0 for s in result)


def test_python_list_of_terms_is_refused(solver):
    x = gen_symbols(BinaryPoly, 2)
    with pytest.raises(TypeError):
        solver.solve([1.0 * C.one_hot(x), 1.0 * C.one_hot(x)])


def test_keywords_select_the_overload(solver):
    x = gen_symbols(BinaryPoly, 2)
    solver.solve(poly=x[0])
    with pytest.raises(TypeError):
        solver.solve(model=x[0])
    solver.solve(model=BinaryQuadraticModel(x[0]))
    with pytest.raises(TypeError):
        solver.solve(poly=BinaryQuadraticModel(x[0]))


def test_model_and_poly_roads_agree(solver):
    x = gen_symbols(BinaryIntPoly, 3)
    f = x[0] * x[1] * x[2] - x[0] - x[2]
    a = solver.solve(f)
    la = [(s.energy, s.values) for s in solver.logical_result]
    b = solver.solve(BinaryIntQuadraticModel(f))
    assert a[0].energy == b[0].energy == -2
    assert la[0][0] == solver.logical_result[0].energy


def test_service_error_reaches_python(solver, service):
    service.fail("/solve", 401, '{"error":"unauthorized"}', times=1)
    x = gen_symbols(BinaryPoly, 1)
    with pytest.raises(RuntimeError):
        solver.solve(x[0])
    service.reset()


# ---- views and copies stay valid -------------------------------------------------------

def test_views_survive_later_solves_and_assignments(solver, client):
    x = gen_symbols(BinaryPoly, 3)
    solver.solve(x[0] + x[1] - x[2])
    first_client_result = solver.client_result
    first_logical = solver.logical_result
    first_values = [s.values for s in first_logical]
    elements = first_logical.solutions
    solver.solve(x[0] * x[1] - 5)
    solver.client = client
    solver.client = Solver().client
    gc.collect()
    assert [s.values for s in first_logical] == first_values
    assert [e.values for e in elements] == first_values
    assert len(first_client_result) >= 1


def test_copy_is_independent(solver):
    x = gen_symbols(BinaryPoly, 2)
    solver.solve(x[0] - x[1])
    solver.chain_strength, solver.embedding_time_limit, solver.sort_solution = 2.5, 5, False
    copy = Solver(solver)
    assert (copy.chain_strength, copy.embedding_time_limit, copy.sort_solution) == (2.5, 5, False)
    before = [s.values for s in copy.logical_result]
    assert before == [s.values for s in solver.logical_result]
    solver.solve(x[0] + x[1] + 7)
    assert [s.values for s in copy.logical_result] == before
    copy.deduplicate = False
    assert solver.deduplicate


def test_result_objects_outlive_the_solver(client):
    x = gen_symbols(BinaryPoly, 2)
    s = Solver(client)
    result = s.solve(x[0] - x[1])
    cr = s.client_result
    del s
    gc.collect()
    assert result[0].energy == -1.0
    assert len(cr) >= 1


def test_result_classes_have_no_constructor():
    for name in ("SolverResult", "SolverResultInt", "LogicalResult", "LogicalSolution",
                 "SolverSolution", "LogicalResultInt", "SolverSolutionInt", "LogicalSolutionInt"):
        cls = getattr(morvane, name)
        with pytest.raises(TypeError, match=f"^morvane.{name}: No constructor defined!$"):
            cls()


def test_result_indexing(solver):
    x = gen_symbols(BinaryPoly, 2)
    result = solver.solve(x[0] + x[1])
    with pytest.raises(IndexError):
        result[len(result)]
    with pytest.raises(TypeError):
        result[-1]
    copy = result[0]
    assert copy.values == result.solutions[0].values


def test_interrupt_during_a_hanging_solve(service, client):
    # Ctrl-C during the wait ends the call with "KeyboardInterrupt". The solve
    # holds the interpreter lock, so the signal comes from this process once
    # the stand-in has the request; run apart so a signal problem cannot
    # disturb the other tests.
    code = textwrap.dedent(f"""
        import morvane
        from morvane.client import KestranyClient
        c = KestranyClient()
        c.url = {client.url!r}
        c.token = {TOKEN!r}
        s = morvane.Solver(c)
        x = morvane.gen_symbols(morvane.BinaryPoly, 1)
        try:
            s.solve(x[0])
        except RuntimeError as e:
            print(e)
    """)
    service.reset()
    service.hang("/solve", times=1)
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=os.environ)
    try:
        deadline = time.monotonic() + 60
        while service.count("/solve") < 1 and time.monotonic() < deadline:
            time.sleep(0.05)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
    finally:
        child.kill()
        service.reset()
    assert out.strip() == "KeyboardInterrupt", err[-2000:]
