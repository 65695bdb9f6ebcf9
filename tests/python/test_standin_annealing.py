"""The annealing-service stand-in on its own, over plain HTTP: the exchange
(health, solve, tokens, routes, error replies), the checks of the request
body, the solutions it returns, and the switches the client tests use."""

import gzip
import itertools
import json
import os
import socket
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
STANDINS = os.path.join(HERE, "..", "standins")
sys.path.insert(0, STANDINS)

import annealing_service  # noqa: E402
from annealing_service import DEFAULT_TOKEN, AnnealingService  # noqa: E402

# Small problems are searched out long before this; the rest stays quick.
FAST = {"default_timeout_ms": 100, "seed": None}


@pytest.fixture(scope="module")
def shared():
    with AnnealingService(**FAST) as s:
        yield s


@pytest.fixture
def service(shared):
    shared.reset()
    return shared


def call(service, path, body=None, token=DEFAULT_TOKEN, method=None, headers=None,
         content_type="application/json", timeout=30):
    """`service` is a stand-in or a URL; returns (status, headers, parsed JSON body)."""
    url = getattr(service, "url", service)
    request = urllib.request.Request(url + path, data=body, method=method)
    if token is not None:
        request.add_header("Authorization", "Bearer " + token)
    if body is not None and content_type is not None:
        request.add_header("Content-Type", content_type)
    for k, v in (headers or {}).items():
        request.add_header(k, v)
    try:
        with urllib.request.urlopen(request, timeout=timeout) as r:
            return r.status, r.headers, json.loads(r.read())
    except urllib.error.HTTPError as e:
        return e.code, e.headers, json.loads(e.read())


def text(obj):
    """The compact layout the client writes."""
    return json.dumps(obj, separators=(",", ":")).encode()


def solve(service, body, **kwargs):
    status, _, reply = call(service, "/solve", text(body), **kwargs)
    assert status == 200, reply
    return reply


def energy(terms, values):
    total = 0
    for term in terms:
        if isinstance(term, list):
            *indices, coef = term
            total += coef * all(values[i] for i in indices)
        else:
            total += term
    return total


def matrix_terms(matrix, constant=None):
    terms = [[r, r + c, a] if c else [r, a] for r, row in enumerate(matrix)
             for c, a in enumerate(row)]
    return terms + ([constant] if constant is not None else [])


# ---- the exchange ---------------------------------------------------------------


@pytest.mark.parametrize("version", [None, "3.1.4-rc1"])
def test_health_reports_the_version(service, version):
    if version:
        service.configure(service_version=version)
    assert call(service, "/health")[::2] == (200, {"status": "ok",
                                                   "version": version or "standin-1.0"})


@pytest.mark.parametrize("path, authorization, status, reply", [
    ("/health", None, 401, {"status": "unauthorized"}),
    ("/health", "Bearer wrong", 401, {"status": "unauthorized"}),
    ("/health", "Basic " + DEFAULT_TOKEN, 401, {"status": "unauthorized"}),
    ("/health", "Bearer " + DEFAULT_TOKEN + "x", 401, {"status": "unauthorized"}),
    ("/health", "bearer " + DEFAULT_TOKEN, 200, {"status": "ok", "version": "standin-1.0"}),
    ("/solve", None, 401, {"error": "bad credentials"}),
    ("/solve", "Bearer wrong", 401, {"error": "bad credentials"}),
])
def test_the_token_is_checked(service, path, authorization, status, reply):
    headers = {"Authorization": authorization} if authorization else {}
    body = None if path == "/health" else text({"polynomial": []})
    got = call(service, path, body, token=None, headers=headers)
    assert (got[0], got[2]) == (status, reply)


@pytest.mark.parametrize("path, body", [("/health", None), ("/solve", b'{"polynomial":[]}')])
def test_an_open_service_needs_no_token(path, body):
    with AnnealingService(require_token=False, **FAST) as open_service:
        assert call(open_service, path, body, token=None)[0] == 200


@pytest.mark.parametrize("method, path, status, reply, allow", [
    ("POST", "/health", 405, {"status": "method not allowed"}, "GET"),
    ("GET", "/solve", 405, {"error": "method not allowed"}, "POST"),
    ("PUT", "/solve", 405, {"error": "method not allowed"}, "POST"),
    ("GET", "/other", 404, {"error": "not found"}, None),
    ("GET", "/solve?x=1", 404, {"error": "not found"}, None),
    ("GET", "/api/health", 404, {"error": "not found"}, None),
])
def test_routes(service, method, path, status, reply, allow):
    body = b"{}" if method in ("POST", "PUT") else None
    got_status, headers, got = call(service, path, body, method=method)
    assert (got_status, got, headers.get("Allow")) == (status, reply, allow)


@pytest.mark.parametrize("path, status", [("/api/health", 200), ("/health", 404),
                                          ("/api/v1/health", 404)])
def test_requests_go_under_the_base_path(path, status):
    with AnnealingService(base_path="/api", **FAST) as s:
        assert s.url.endswith("/api")
        origin = s.url[:-len("/api")]
        request = urllib.request.Request(origin + path)
        request.add_header("Authorization", "Bearer " + DEFAULT_TOKEN)
        try:
            with urllib.request.urlopen(request) as r:
                got = r.status
        except urllib.error.HTTPError as e:
            got = e.code
        assert got == status


# ---- checks of the request ------------------------------------------------------------

CONSTRAINT = {"multiplier": 1.0, "penalty": [[0, 1.0]],
              "condition": {"left": [[0, 1.0]], "op": "EQ", "right": 0.0}}


def with_constraint(objective, **changes):
    item = json.loads(json.dumps(CONSTRAINT))
    for key, value in changes.items():
        (item["condition"] if key in ("left", "op", "right") else item)[key] = value
    return text(dict(objective, constraints=[item]))


@pytest.mark.parametrize("body, reply", [
    (b"", "request body is not JSON: Expecting value"),
    (b'{"polynomial":[]', "request body is not JSON: Expecting ',' delimiter"),
    (b"[1]", "the request must be a JSON object"),
    (b'{"timeout":1000}', 'the request needs exactly one of "polynomial" and "matrix"'),
    (b'{"polynomial":[],"matrix":[]}',
     'the request needs exactly one of "polynomial" and "matrix"'),
    (b'{"polynomial":[],"constant":1.0}', '"constant" belongs to "matrix"'),
    (b'{"polynomial":[],"extra":1}', 'the request: unknown member "extra"'),
    (b'{"polynomial":[],"timeout":5}', 'the request: member "timeout" out of order'),
    (b'{"timeout":5,"timeout":6,"polynomial":[]}', 'duplicate member "timeout"'),
    (b'{"timeout":-1,"polynomial":[]}',
     '"timeout" must be an integer from 0 to 9223372036854775807'),
    (b'{"timeout":1000.0,"polynomial":[]}',
     '"timeout" must be an integer from 0 to 9223372036854775807'),
    (b'{"num_gpus":true,"polynomial":[]}', '"num_gpus" must be an integer from 0 to 2147483647'),
    (b'{"num_gpus":2147483648,"polynomial":[]}',
     '"num_gpus" must be an integer from 0 to 2147483647'),
    (b'{"penalty_calibration":1,"polynomial":[]}', '"penalty_calibration" must be true or false'),
    (b'{"outputs":{},"polynomial":[]}', '"outputs" is empty; the client leaves it out instead'),
    (b'{"outputs":{"num_outputs":1,"spins":true},"polynomial":[]}',
     '"outputs": member "spins" out of order'),
    (b'{"outputs":{"colour":true},"polynomial":[]}', '"outputs": unknown member "colour"'),
    (b'{"outputs":{"num_outputs":-1},"polynomial":[]}',
     '"outputs"."num_outputs" must be an integer from 0 to 2147483647'),
    (b'{"outputs":{"sort":"yes"},"polynomial":[]}', '"outputs"."sort" must be true or false'),
    (b'{"outputs":[],"polynomial":[]}', '"outputs" must be a JSON object'),
    (b'{"polynomial":{}}', "polynomial must be a list of terms"),
    (b'{"polynomial":[[0,1,2,1.0]]}', "polynomial[0]: 3 variables in a term; at most 2"),
    (b'{"polynomial":[[1,0,1.0]]}', "polynomial[0]: variable indices must be distinct and ascending"),
    (b'{"polynomial":[[1,1,1.0]]}', "polynomial[0]: variable indices must be distinct and ascending"),
    (b'{"polynomial":[[-1,1.0]]}',
     "polynomial[0]: a variable index must be an integer from 0 to 65535"),
    (b'{"polynomial":[[65536,1.0]]}',
     "polynomial[0]: a variable index must be an integer from 0 to 65535"),
    (b'{"polynomial":[[0.0,1.0]]}',
     "polynomial[0]: a variable index must be an integer from 0 to 65535"),
    (b'{"polynomial":[[0,"1"]]}', "polynomial[0]: the coefficient must be a number"),
    (b'{"polynomial":[[0]]}',
     "polynomial[0]: a term is a number or a list of variable indices and a coefficient"),
    (b'{"polynomial":[true]}',
     "polynomial[0]: a term is a number or a list of variable indices and a coefficient"),
    (b'{"polynomial":[[0,1.0],[0,2.0]]}', "polynomial[1]: the term [0] appears twice"),
    (b'{"polynomial":[1.0,2.0]}', "polynomial[1]: the term [] appears twice"),
    (b'{"polynomial":[[0,1.0],[1,2]]}', "polynomial[1]: integer number where polynomial[0] is real"),
    (b'{"polynomial":[NaN]}', "request body is not JSON: NaN is not a JSON value"),
    (b'{"polynomial":[[0,1e999]]}', "request body is not JSON: 1e999 is not a finite number"),
    (b'{"polynomial": []}', "request body holds white space"),
    (b'{"polynomial":[]}\n', "request body holds white space"),
    (b'{"polynomial":[\xff]}', "request body is not UTF-8"),
    (b'{"matrix":[[1.0,2.0],[3.0,4.0]]}', "matrix[1] must be a list of 1 numbers"),
    (b'{"matrix":[[1.0,"x"],[3.0]]}', "matrix[0][1] must be a number"),
    (b'{"matrix":[1.0]}', "matrix[0] must be a list of 1 numbers"),
    (b'{"matrix":[[1.0]],"constant":0.0}', '"constant" is zero; the client leaves it out'),
    (b'{"matrix":[[1]],"constant":1.5}', '"constant": real number where matrix[0][0] is integer'),
    (b'{"polynomial":[],"constraints":{}}', '"constraints" must be a list of objects'),
    (b'{"polynomial":[],"constraints":[{"multiplier":1.0,"penalty":[]}]}',
     'constraints[0]: missing member "condition"'),
    (with_constraint({"polynomial": []}, op="NE"),
     'constraints[0].condition.op must be one of "EQ", "LE", "GE", "LT", "GT"'),
    (with_constraint({"polynomial": []}, op=""),
     'constraints[0].condition.op must be one of "EQ", "LE", "GE", "LT", "GT"'),
    (with_constraint({"polynomial": []}, right="1"), "constraints[0].condition.right must be a number"),
    (with_constraint({"polynomial": []}, left=[[0, 1.0]], right=0),
     "constraints[0].condition.right: integer number where constraints[0].penalty[0] is real"),
    (with_constraint({"polynomial": [[0, 1.0]]}, multiplier=1),
     "constraints[0].multiplier is integer but the objective is real"),
    (with_constraint({"polynomial": [[0, 1]]}, multiplier=1),
     "constraints[0].penalty[0] is real but the multipliers are integers"),
    (with_constraint({"polynomial": []}, penalty=[[0, 2, 1, 1.0]]),
     "constraints[0].penalty[0]: 3 variables in a term; at most 2"),
    (text({"polynomial": [], "constraints": [dict(reversed(list(CONSTRAINT.items())))]}),
     'constraints[0]: member "penalty" out of order'),
])
def test_malformed_requests_are_refused(service, body, reply):
    status, _, got = call(service, "/solve", body)
    assert (status, got) == (400, {"error": reply})
    assert service.last("/solve")["status"] == 400


@pytest.mark.parametrize("body", [
    b'{"polynomial":[[0,1,2,-1.0]]}',
    b'{"outputs":{"num_outputs":1,"spins":true},"polynomial":[[0,-1.0]]}',
])
def test_settings_relax_the_checks(service, body):
    service.configure(max_degree=3, strict_layout=False)
    assert call(service, "/solve", body)[0] == 200


@pytest.mark.parametrize("content_type, encoding, transform, status, reply", [
    (None, None, None, 415, "Content-Type must be application/json"),
    ("text/plain", None, None, 415, "Content-Type must be application/json"),
    ("application/json; charset=utf-8", None, None, 200, None),
    ("application/json", "gzip", gzip.compress, 200, None),
    ("application/json", "gzip", lambda b: gzip.compress(b)[:-4], 400,
     "request body is not valid gzip"),
    ("application/json", "gzip", lambda b: b, 400, "request body is not valid gzip"),
    ("application/json", "br", None, 415, "unsupported Content-Encoding: br"),
])
def test_body_headers(service, content_type, encoding, transform, status, reply):
    plain = b'{"polynomial":[[0,-1.0]]}'
    headers = {"Content-Encoding": encoding} if encoding else {}
    got_status, _, got = call(service, "/solve", (transform or (lambda b: b))(plain),
                              content_type=content_type, headers=headers)
    assert got_status == status
    if reply:
        assert got == {"error": reply}
    else:
        assert got["spins"] == [[1]]
        assert service.last("/solve")["body"] == plain.decode()


def test_a_body_over_the_limit_is_refused(service):
    service.configure(max_body_bytes=10)
    status, _, got = call(service, "/solve", b'{"polynomial":[[0,-1.0]]}')
    assert (status, got) == (413, {"error": "request body too large"})


# ---- solutions ---------------------------------------------------------------------

MATRIX = [[-1.0, 2.0, 0.0], [0.5, -3.0], [-0.25]]
INT_MATRIX = [[-2, 3], [-1]]


@pytest.mark.parametrize("body, terms, settings", [
    ({"polynomial": [[0, 1, 2.0], [0, -1.0], [2, -1.0], 1.0]},
     [[0, 1, 2.0], [0, -1.0], [2, -1.0], 1.0], {}),
    ({"polynomial": [[0, 1, -3.0], [1, 2, 2.5], [0, 1.0], [3, -0.5], -7.25]},
     [[0, 1, -3.0], [1, 2, 2.5], [0, 1.0], [3, -0.5], -7.25], {}),
    ({"polynomial": [[0, 1, 2], [0, -1], [2, -1], [1, 3, -4], -2]},
     [[0, 1, 2], [0, -1], [2, -1], [1, 3, -4], -2], {}),
    ({"polynomial": [3.5]}, [3.5], {}),
    ({"polynomial": [[0, 1, 2, -5.0], [0, 1.0], [1, 1.0], [2, 1.0], -1.0]},
     [[0, 1, 2, -5.0], [0, 1.0], [1, 1.0], [2, 1.0], -1.0], {"max_degree": 3}),
    ({"matrix": MATRIX, "constant": 2.5}, matrix_terms(MATRIX, 2.5), {}),
    ({"matrix": MATRIX}, matrix_terms(MATRIX), {}),
    ({"matrix": INT_MATRIX, "constant": 0}, matrix_terms(INT_MATRIX, 0), {}),
    ({"matrix": []}, [], {}),
])
def test_solutions_are_optimal_distinct_and_sorted(service, body, terms, settings):
    service.configure(**settings)
    reply = solve(service, dict({"outputs": {"num_outputs": 0}}, **body))
    n = max([len(body.get("matrix", []))] +
            [max(t[:-1]) + 1 for t in terms if isinstance(t, list)])
    every = [energy(terms, v) for v in itertools.product((0, 1), repeat=n)]
    spins, energies = reply["spins"], reply["energies"]
    assert all(len(v) == n for v in spins)
    assert energies[0] == pytest.approx(min(every))
    assert energies == pytest.approx([energy(terms, v) for v in spins])
    assert energies == sorted(energies)
    assert len({tuple(v) for v in spins}) == len(spins)
    assert len(spins) == len(set(every))  # one per energy; all seen on a problem this small
    assert reply["feasibilities"] == [True] * len(spins)


# -x0 - x1 + 2 x0 x1: two states at -1, two at 0.
DEGENERATE = {"polynomial": [[0, 1, 2.0], [0, -1.0], [1, -1.0]]}


@pytest.mark.parametrize("outputs, members, energies", [
    ({}, ["spins", "energies", "feasibilities"], [-1.0]),
    ({"spins": False}, ["energies", "feasibilities"], [-1.0]),
    ({"energies": False}, ["spins", "feasibilities"], None),
    ({"feasibilities": False}, ["spins", "energies"], [-1.0]),
    ({"num_outputs": 4}, ["spins", "energies", "feasibilities"], [-1.0, 0.0]),
    ({"duplicate": True, "num_outputs": 0}, ["spins", "energies", "feasibilities"],
     [-1.0, -1.0, 0.0, 0.0]),
    ({"duplicate": True, "num_outputs": 3}, ["spins", "energies", "feasibilities"],
     [-1.0, -1.0, 0.0]),
])
def test_output_choices(service, outputs, members, energies):
    body = dict({"outputs": outputs} if outputs else {}, **DEGENERATE)
    reply = solve(service, body)
    assert [k for k in reply if k not in ("execution_time", "execution_parameters")] == members
    if energies is not None:
        assert reply["energies"] == energies
    assert len(reply["execution_time"]["time_stamps"]) == len(energies or [None])


def test_unsorted_outputs_come_in_the_order_found(service):
    reply = solve(service, dict({"outputs": {"sort": False, "duplicate": True,
                                             "num_outputs": 0}}, **DEGENERATE))
    stamps = reply["execution_time"]["time_stamps"]
    assert stamps == sorted(stamps)
    assert sorted(reply["energies"]) == [-1.0, -1.0, 0.0, 0.0]


# ---- constraints ----------------------------------------------------------------------

SUM3 = [[0, 1.0], [1, 1.0], [2, 1.0]]
OBJECTIVE3 = {"polynomial": [[0, -2.0], [1, -2.0], [2, -2.0]]}


@pytest.mark.parametrize("op, right, best", [
    ("EQ", 1.0, -2.0), ("LE", 2.0, -4.0), ("GE", 2.0, -6.0), ("LT", 2.0, -2.0),
    ("GT", 2.0, -6.0), ("LT", 0.0, None),
])
def test_constraints_decide_feasibility(service, op, right, best):
    item = {"multiplier": 1.0, "penalty": [],
            "condition": {"left": SUM3, "op": op, "right": right}}
    reply = solve(service, dict({"outputs": {"num_outputs": 0}}, **OBJECTIVE3,
                                constraints=[item]))
    holds = {"EQ": float.__eq__, "LE": float.__le__, "GE": float.__ge__, "LT": float.__lt__,
             "GT": float.__gt__}[op]
    expected = [holds(float(sum(v)), right) for v in reply["spins"]]
    assert reply["feasibilities"] == expected
    if best is None:
        assert not any(expected)
    else:
        # Feasible solutions are chosen first; the best of them is returned.
        assert min(e for e, ok in zip(reply["energies"], expected) if ok) == best
        top = solve(service, dict(OBJECTIVE3, constraints=[item]))
        assert (top["energies"], top["feasibilities"]) == ([best], [True])


# The penalty form of (x0 + x1 = 1): left equals the penalty, "EQ", 0.
PENALTY_FORM = [[0, 1, 2.0], [0, -1.0], [1, -1.0], 1.0]


@pytest.mark.parametrize("calibration, multiplier, reported", [
    (False, 2.0, [2.0]),
    (None, 0.25, None),
    (True, 0.25, None),
])
def test_penalty_calibration(service, calibration, multiplier, reported):
    body = {"timeout": 30} if calibration is None else {
        "timeout": 30, "penalty_calibration": calibration}
    body.update(polynomial=[[0, -1.0], [1, -1.0]], constraints=[
        {"multiplier": multiplier, "penalty": PENALTY_FORM,
         "condition": {"left": PENALTY_FORM, "op": "EQ", "right": 0.0}}])
    reply = solve(service, body)
    params = reply["execution_parameters"]
    assert params["penalty_calibration"] is (calibration is not False)
    assert (reply["energies"], reply["feasibilities"]) == ([-1.0], [True])
    if reported is not None:
        assert params["penalty_multipliers"] == reported
    else:
        assert len(params["penalty_multipliers"]) == 1
        assert params["penalty_multipliers"][0] >= multiplier


@pytest.mark.parametrize("body", [
    # integer objective, constraints and multipliers
    {"polynomial": [[0, -2], [1, -2]], "constraints": [
        {"multiplier": 3, "penalty": [[0, 1, 2], [0, -1], [1, -1], 1],
         "condition": {"left": [[0, 1], [1, 1]], "op": "EQ", "right": 1}}]},
    # real objective and multipliers, integer constraints
    {"matrix": [[-2.0, 0.0], [-2.0]], "constraints": [
        {"multiplier": 3.0, "penalty": [[0, 1, 2], [0, -1], [1, -1], 1],
         "condition": {"left": [[0, 1], [1, 1]], "op": "LE", "right": 1}}]},
])
def test_number_form_combinations(service, body):
    reply = solve(service, body)
    assert (reply["energies"], reply["feasibilities"]) == ([-2.0], [True])


# ---- reported parameters ---------------------------------------------------------------


@pytest.mark.parametrize("request_members, settings, timeout, gpus", [
    ({}, {}, 100, 1),
    ({"timeout": 20}, {}, 20, 1),
    ({"timeout": 5000}, {"max_timeout_ms": 40}, 40, 1),
    ({"timeout": 0, "num_gpus": 0}, {"gpus": 4}, 0, 4),
    ({"timeout": 0, "num_gpus": 3}, {"gpus": 2}, 0, 2),
])
def test_execution_parameters(service, request_members, settings, timeout, gpus):
    service.configure(**settings)
    reply = solve(service, dict(request_members, polynomial=[[0, 1, 1.0], [0, -1.0]]))
    params = reply["execution_parameters"]
    assert (params["timeout"], params["num_gpus"], params["version"]) == (
        timeout, gpus, "standin-1.0")
    assert params["num_iterations"] >= 1
    assert set(reply["execution_time"]) == {"annealing_time", "queue_time", "cpu_time",
                                            "time_stamps"}
    assert "message" not in reply


def test_message_setting(service):
    service.configure(message="the queue is long")
    assert solve(service, {"polynomial": []})["message"] == "the queue is long"


# ---- switches and records ---------------------------------------------------------------


@pytest.mark.parametrize("path, status, body", [
    ("/health", 503, '{"status":"maintenance"}'),
    ("/solve", 500, '{"detail":"no error member"}'),
    ("/solve", 502, "<html>Bad Gateway</html>"),
    ("/solve", 200, ""),
    ("/solve", 200, "not json"),
])
def test_fail_answers_once_then_serves(service, path, status, body):
    service.fail(path, status, body, times=1)
    data = None if path == "/health" else b'{"polynomial":[]}'
    first = urllib.request.Request(service.url + path, data=data)
    try:
        with urllib.request.urlopen(first) as r:
            got = (r.status, r.read().decode())
    except urllib.error.HTTPError as e:
        got = (e.code, e.read().decode())
    assert got == (status, body)
    second = call(service, path, data)
    assert second[0] == 200
    assert service.count(path) == 2


def test_records_hold_headers_and_body(service):
    body = b'{"timeout":10,"polynomial":[[0,-1.0]]}'
    call(service, "/health")
    call(service, "/solve", gzip.compress(body), headers={"Content-Encoding": "gzip"})
    assert service.count() == 2
    assert service.count("/health") == 1
    last = service.last()
    headers = {k.lower(): v for k, v in last["headers"]}
    assert (last["method"], last["path"], last["body"]) == ("POST", "/solve", body.decode())
    assert headers["authorization"] == "Bearer " + DEFAULT_TOKEN
    assert headers["content-encoding"] == "gzip"
    assert headers["content-type"] == "application/json"
    assert last["raw_length"] == len(gzip.compress(body))


def request_in_thread(service):
    result = {}

    def run():
        result["reply"] = call(service, "/solve", b'{"polynomial":[[0,-1.0]]}')
    thread = threading.Thread(target=run)
    thread.start()
    return thread, result


def wait_for(predicate):
    end = time.monotonic() + 20
    while not predicate():
        assert time.monotonic() < end, "the stand-in never got there"
        time.sleep(0.01)


def test_hold_keeps_a_request_until_released(service):
    service.hold("/solve")
    thread, result = request_in_thread(service)
    wait_for(lambda: service.held() == 1)
    assert thread.is_alive() and not result
    service.release()
    thread.join(20)
    assert result["reply"][0] == 200
    assert result["reply"][2]["spins"] == [[1]]


def test_slow_still_serves(service):
    service.slow(0.05)
    assert solve(service, {"polynomial": [[0, -1.0]]})["spins"] == [[1]]


@pytest.mark.parametrize("switch", ["hang", "drop"])
def test_hang_and_drop_give_no_answer(service, switch):
    getattr(service, switch)("/solve", times=1)
    with socket.create_connection(("127.0.0.1", service.port)) as conn:
        conn.sendall(b"POST /solve HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}")
        conn.settimeout(0.3 if switch == "hang" else 20)
        try:
            answer = conn.recv(100)
        except socket.timeout:
            answer = None
    assert answer == (None if switch == "hang" else b"")
    assert call(service, "/health")[0] == 200


def test_reset_clears_switches_records_and_settings(service):
    service.configure(service_version="changed")
    service.fail("/health", 500, "{}")
    call(service, "/health")
    service.reset()
    assert service.count() == 0
    assert call(service, "/health")[::2] == (200, {"status": "ok", "version": "standin-1.0"})


def test_unknown_settings_are_refused(service):
    with pytest.raises(ValueError, match="unknown settings: colour"):
        service.configure(colour=1)


# ---- other ways to run it ---------------------------------------------------------------


def test_command_line_prints_its_url_and_keeps_the_token_to_itself():
    token = "cli-token-4711"
    script = os.path.join(STANDINS, "annealing_service.py")
    env = dict(os.environ, MORVANE_STANDIN_TOKEN=token)
    process = subprocess.Popen(
        [sys.executable, script, "--port", "0", "--stdin", "--base-path", "/v1",
         "--default-timeout-ms", "20", "--service-version", "cli"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    url = annealing_service.read_url(process)
    assert url.startswith("http://127.0.0.1:") and url.endswith("/v1")
    assert call(url, "/health", token=token)[::2] == (200, {"status": "ok", "version": "cli"})
    assert call(url, "/health")[0] == 401
    assert call(url, "/solve", b'{"polynomial":[[0,-1.0]]}', token=token)[2]["spins"] == [[1]]
    out, err = process.communicate(timeout=20)
    assert process.returncode == 0
    assert token.encode() not in out + err


def test_child_process_has_the_same_controls():
    with annealing_service.AnnealingServiceProcess(
            token="child-token", base_path="/api", default_timeout_ms=20) as child:
        child.fail("/solve", 503, '{"error":"busy"}', times=1)
        body = b'{"polynomial":[[0,-1.0]]}'
        assert call(child, "/solve", body, token="child-token")[::2] == (503, {"error": "busy"})
        assert call(child, "/solve", body, token="child-token")[0] == 200
        assert child.count("/solve") == 2
        assert child.last("/solve")["body"] == body.decode()
        assert child.configure(service_version="x")["service_version"] == "x"
        assert call(child, "/health", token="child-token")[2]["version"] == "x"


def test_https(tmp_path):
    import ssl
    with AnnealingService(tls_dir=str(tmp_path), **FAST) as s:
        assert s.url.startswith("https://127.0.0.1:")
        request = urllib.request.Request(s.url + "/health")
        request.add_header("Authorization", "Bearer " + DEFAULT_TOKEN)
        context = ssl.create_default_context(cafile=s.ca_file)
        with urllib.request.urlopen(request, context=context) as r:
            assert json.loads(r.read())["status"] == "ok"
        assert s.last()["tls"] is True
