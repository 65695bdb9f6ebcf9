"""The annealing-service client against the scriptable stand-in (a child
process, since a solve keeps the interpreter lock while it waits): the exact
request bodies and headers, the error replies, reply decoding and dumps."""

import json
import math
import os
import sys
import warnings

import pytest

import morvane
from morvane import client

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "standins"))

import http_standin  # noqa: E402

TOKEN = "s3cret-token-value"
ANSWER = {"spins": [[1]], "energies": [-1.0]}


@pytest.fixture(scope="module")
def standin(tmp_path_factory):
    with http_standin.StandinProcess(str(tmp_path_factory.mktemp("tls"))) as s:
        yield s


@pytest.fixture
def server(standin):
    standin.reset()
    return standin


@pytest.fixture
def kc(server):
    c = client.KestranyClient(TOKEN, server.url("http", "/api"))
    c.compression = False
    return c


def health(server, status=200, body='{"status":"ok","version":"v9"}', times=None,
           content_type="application/json"):
    rule = {"path": "/api/health", "method": "GET", "status": status, "body": body,
            "content_type": content_type}
    if times is not None:
        rule["times"] = times
    server.script(rule)


def answer(server, reply=ANSWER, status=200, content_type="application/json"):
    body = reply if isinstance(reply, str) else json.dumps(reply)
    health(server)
    server.script({"path": "/api/solve", "method": "POST", "status": status, "body": body,
                   "content_type": content_type})


def posts(server):
    return [r for r in server.requests() if r["path"] == "/api/solve"]


def header(record, name):
    values = [v for k, v in record["headers"] if k.lower() == name.lower()]
    return values[0] if values else None


def typed(text):
    """The body with every number tagged by its written form, so that 2 and
    2.0 differ."""
    return json.loads(text, parse_int=lambda s: ("i", s), parse_float=lambda s: ("f", s))


def solve(server, kc, *args, reply=ANSWER, **kwargs):
    answer(server, reply)
    result = kc.solve(*args, **kwargs)
    (post,) = posts(server)
    return result, post["body"]


def binary(kind="real", n=3):
    gen = (morvane.BinarySymbolGenerator() if kind == "real"
           else morvane.BinaryIntSymbolGenerator())
    return gen.array(n)


# ---- request bodies ------------------------------------------------------------------


@pytest.mark.parametrize("kind", ["real", "int"])
def test_polynomial_terms(server, kc, kind):
    q = binary(kind)
    f = 2 * q[0] * q[1] - q[0] - q[2] + 1
    _, body = solve(server, kc, f)
    doc = typed(body)
    assert list(doc) == ["polynomial"]
    real = kind == "real"
    want = [[("i", "0"), ("i", "1"), ("f", "2.0") if real else ("i", "2")],
            [("i", "0"), ("f", "-1.0") if real else ("i", "-1")],
            [("i", "2"), ("f", "-1.0") if real else ("i", "-1")],
            ("f", "1.0") if real else ("i", "1")]
    assert sorted(map(str, doc["polynomial"])) == sorted(map(str, want))


@pytest.mark.parametrize("make, text", [
    (lambda q: q[0] * 0, '{"polynomial":[]}'),
    (lambda q: q[0] * 0 + 3.5, '{"polynomial":[3.5]}'),
    (lambda q: q[1] * 1e21 + 0, '{"polynomial":[[1,1e21]]}'),
    (lambda q: q[1] * 1e-7, '{"polynomial":[[1,1e-7]]}'),
    (lambda q: q[1] * 0.1, '{"polynomial":[[1,0.1]]}'),
    (lambda q: q[1] * -3.75, '{"polynomial":[[1,-3.75]]}'),
])
def test_single_term_texts(server, kc, make, text):
    _, body = solve(server, kc, make(binary()), reply={})
    assert body == text


def test_parameters_precede_the_model_in_order(server, kc):
    p = kc.parameters
    p.outputs.num_outputs = 5
    p.penalty_calibration = False
    p.num_gpus = 1
    p.timeout = 1000
    _, body = solve(server, kc, binary()[0])
    assert body == ('{"timeout":1000,"num_gpus":1,"penalty_calibration":false,'
                    '"outputs":{"num_outputs":5},"polynomial":[[0,1.0]]}')
    o = p.outputs
    o.spins, o.energies, o.sort, o.duplicate, o.feasibilities = True, False, True, False, True
    server.reset()
    _, body = solve(server, kc, binary()[0])
    assert body.startswith('{"timeout":1000,"num_gpus":1,"penalty_calibration":false,'
                           '"outputs":{"spins":true,"energies":false,"sort":true,'
                           '"duplicate":false,"feasibilities":true,"num_outputs":5},')


@pytest.mark.parametrize("matrix, constant, text", [
    (morvane.BinaryMatrix([[1, 2, 0], [0, -1.5, 3], [0, 0, 0.25]]), None,
     '{"matrix":[[1.0,2.0,0.0],[-1.5,3.0],[0.25]]}'),
    (morvane.BinaryMatrix(2), 0.0, '{"matrix":[[0.0,0.0],[0.0]]}'),
    (morvane.BinaryMatrix(2), -2.5, '{"matrix":[[0.0,0.0],[0.0]],"constant":-2.5}'),
    (morvane.BinaryMatrix(2), 1e-10, '{"matrix":[[0.0,0.0],[0.0]],"constant":1e-10}'),
    (morvane.BinaryMatrix(2), -0.0, '{"matrix":[[0.0,0.0],[0.0]]}'),
    (morvane.BinaryIntMatrix([[1, -2], [0, 3]]), None, '{"matrix":[[1,-2],[3]]}'),
    (morvane.BinaryIntMatrix(1), 0, '{"matrix":[[0]]}'),
    (morvane.BinaryIntMatrix(1), -4, '{"matrix":[[0]],"constant":-4}'),
    (morvane.BinaryMatrix(0), 2.0, '{"matrix":[],"constant":2.0}'),
])
def test_matrix_rows_and_constant(server, kc, matrix, constant, text):
    args = () if constant is None else (constant,)
    _, body = solve(server, kc, matrix, *args, reply={})
    assert body == text


def test_matrix_by_keyword_takes_constant_zero(server, kc):
    _, body = solve(server, kc, matrix=morvane.BinaryIntMatrix(1), reply={})
    assert body == '{"matrix":[[0]]}'


def test_large_matrix_text_does_not_depend_on_threads(server, kc):
    n = 200
    m = morvane.BinaryMatrix(n)
    for i in range(n):
        m[i, (i * 7) % n if (i * 7) % n >= i else i] = i + 0.5
    _, body = solve(server, kc, m, reply={})
    rows = json.loads(body)["matrix"]
    assert [len(r) for r in rows] == list(range(n, 0, -1))
    assert rows[0][0] == 0.5 and rows[n - 1] == [n - 0.5]


@pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf])
def test_non_finite_numbers_are_refused_before_sending(server, kc, bad):
    answer(server)
    with pytest.raises(ValueError, match="^JSON has no form for the number"):
        kc.solve(morvane.BinaryMatrix(1), bad)
    m = morvane.BinaryMatrix(2)
    m[0, 1] = bad
    with pytest.raises(ValueError, match="^JSON has no form for the number"):
        kc.solve(m)
    assert posts(server) == []


def test_cubic_term_is_refused_before_sending(server, kc, tmp_path):
    q = binary()
    kc.write_request_data = str(tmp_path / "request.json")
    answer(server)
    with pytest.raises(IndexError, match="^Poly must be quadratic$"):
        kc.solve(q[0] * q[1] * q[2])
    assert posts(server) == [] and not (tmp_path / "request.json").exists()


@pytest.mark.parametrize("compression", [False, True])
def test_headers(server, kc, compression):
    kc.compression = compression
    _, body = solve(server, kc, binary()[0])
    (get,) = [r for r in server.requests() if r["path"] == "/api/health"]
    (post,) = posts(server)
    for record in (get, post):
        assert header(record, "Authorization") == "Bearer " + TOKEN
        assert header(record, "Accept-Encoding") is None
    assert header(post, "Content-Type") == "application/json"
    assert header(post, "Content-Encoding") == ("gzip" if compression else None)
    assert body == '{"polynomial":[[0,1.0]]}'
    assert (post["raw_length"] != len(body)) == compression


def test_empty_token_sends_no_authorization(server, kc):
    kc.token = ""
    solve(server, kc, binary()[0])
    assert all(header(r, "Authorization") is None for r in server.requests())


# ---- replies ---------------------------------------------------------------------------


def test_ising_values_map_back_to_spins(server, kc):
    s = morvane.IsingSymbolGenerator().array(3)
    result, body = solve(server, kc, s[0] * s[1] + s[2], reply={"spins": [[1, 0, 1]]})
    assert [x.values for x in result] == [[1, -1, 1]]
    assert "polynomial" in body


def test_ising_matrix_sends_the_binary_form(server, kc):
    m = morvane.IsingMatrix([[1.0, 2.0], [0.0, -1.0]])
    result, body = solve(server, kc, m, 1.0, reply={"spins": [[0, 1]], "energies": [3.0]})
    # Q = [[2 - 4, 8], [-2 - 4]], constant 1 + 2 - 0 = 3.
    assert body == '{"matrix":[[-2.0,8.0],[-6.0]],"constant":3.0}'
    assert [(x.values, x.energy) for x in result] == [([-1, 1], 3.0)]


def test_reply_decoding(server, kc):
    reply = {
        "spins": [[1, 0, 1], [0, 1.0, True]],
        "energies": [-1.0, 0, 2.5],
        "feasibilities": [True, 1, False],
        "execution_time": {"annealing_time": 12.9, "queue_time": 1, "cpu_time": "x",
                           "time_stamps": [1, "a", 2.5]},
        "execution_parameters": {"timeout": 1000, "num_gpus": 2.0, "num_iterations": 7,
                                 "penalty_calibration": True, "penalty_multipliers": [1, 2.5],
                                 "version": "v1"},
    }
    r, _ = solve(server, kc, morvane.BinaryMatrix(3), reply=reply)
    assert [(s.values, s.energy, s.frequency) for s in r.solutions] == [
        ([1, 0, 1], -1.0, 1), ([0, 0, 0], 0.0, 1), ([], 2.5, 1)]
    assert r.feasibilities == [True, False, False]
    t = r.timing
    assert (t.annealing_time, t.queue_time, t.cpu_time, t.time_stamps) == (
        12.9, 1.0, 0.0, [1.0, 0.0, 2.5])
    assert t() == 12.9 and r.annealing_time_ms == 12
    e = r.execution_parameters
    assert (e.timeout, e.num_gpus, e.num_iterations, e.penalty_calibration,
            e.penalty_multipliers, e.version) == (1000.0, 0, 7, True, [1.0, 2.5], "v1")


@pytest.mark.parametrize("reply", [[1, 2], {"spins": 5, "execution_time": [1],
                                            "execution_parameters": 3}])
def test_replies_of_another_shape_give_an_empty_result(server, kc, reply):
    r, _ = solve(server, kc, binary()[0], reply=reply)
    assert len(r) == 0 and r.feasibilities == [] and r.timing.time_stamps == []
    assert r.execution_parameters.version == "" and r.annealing_time_ms == 0


def test_spins_without_energies_give_nan(server, kc):
    r, _ = solve(server, kc, binary()[0], reply={"spins": [[1]]})
    assert math.isnan(r[0].energy)


def test_a_row_longer_than_the_model_is_refused(server, kc):
    answer(server, {"spins": [[1, 0, 1, 1]]})
    with pytest.raises(RuntimeError, match="solution 0 has 4 values for a model of 3 variables"):
        kc.solve(morvane.BinaryMatrix(3))


@pytest.mark.parametrize("time, error", [
    (1e300, OverflowError), (-1e300, OverflowError), (9.3e18, OverflowError)])
def test_annealing_time_that_does_not_fit(server, kc, time, error):
    r, _ = solve(server, kc, binary()[0], reply={"execution_time": {"annealing_time": time}})
    with pytest.raises(error):
        r.annealing_time_ms
    assert r.timing.annealing_time == time


def test_result_objects_live_on_their_own(server, kc):
    r, _ = solve(server, kc, binary()[0], reply={"spins": [[1], [0]], "energies": [1, 2],
                                                 "execution_time": {"annealing_time": 3.5}})
    timing, first, view = r.timing, r[0], r.solutions[1]
    sliced = r[::-1]
    del r
    assert timing() == 3.5 and first.values == [1] and view.energy == 2.0
    assert [s.energy for s in sliced] == [2.0, 1.0]


def test_indexing_past_the_end(server, kc):
    r, _ = solve(server, kc, binary()[0])
    with pytest.raises(IndexError):
        r[len(r)]


def test_message_becomes_one_warning(server, kc):
    answer(server, dict(ANSWER, message="service note"))
    with pytest.warns(RuntimeWarning, match="^service note$") as caught:
        kc.solve(binary()[0])
    assert len([w for w in caught if w.category is RuntimeWarning]) == 1
    server.reset()
    answer(server, dict(ANSWER, message="service note"))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match="^service note$"):
            kc.solve(binary()[0])
        server.reset()
        answer(server, dict(ANSWER, message=""))
        kc.solve(binary()[0])


# ---- errors ----------------------------------------------------------------------------


@pytest.mark.parametrize("status, body, content_type, message", [
    (401, '{"error":"bad credentials"}', "application/json", "bad credentials"),
    (500, '{"other":1}', "application/json", "500"),
    (500, '{"error":""}', "application/json", "500"),
    (502, "<html>bad</html>", "text/html", "502: Bad Gateway"),
])
def test_solve_error_replies(server, kc, status, body, content_type, message):
    answer(server, body, status=status, content_type=content_type)
    with pytest.raises(RuntimeError, match=f"^{message}$"):
        kc.solve(binary()[0])


def test_health_failure_stops_the_solve(server, kc):
    health(server, 503, '{"status":"maintenance"}')
    with pytest.raises(RuntimeError, match="^status: maintenance$"):
        kc.solve(binary()[0])
    assert posts(server) == []
    with pytest.raises(RuntimeError, match="^status maintenance$"):
        kc.version
    server.reset()
    health(server, 404, "nope", content_type="text/plain")
    with pytest.raises(RuntimeError, match="^404: Not Found$"):
        kc.version


@pytest.mark.parametrize("body, version", [
    ('{"status":"ok","version":"v9"}', "v9"), ('{"status":"ok"}', ""), ('["v9"]', ""),
    ('{"version":7}', "")])
def test_version(server, kc, body, version):
    health(server, body=body)
    assert kc.version == version
    assert kc.version == version
    assert len(server.requests()) == 2


@pytest.mark.parametrize("body, text", [("", "The document is empty."),
                                        ("{oops", "Missing a name for object member.")])
def test_unparsable_reply(server, kc, body, text):
    answer(server, body)
    with pytest.raises(RuntimeError, match=f"^Response json parse failed: {text}$"):
        kc.solve(binary()[0])


def test_unreachable_service(kc, server):
    kc.url = server.url("refused")
    with pytest.raises(RuntimeError, match="^Connection failed$|^Connection timeout$"):
        kc.solve(binary()[0])


def test_invalid_url_is_a_value_error(kc):
    kc.url = "ftp://user:pw@host.example/"
    with pytest.raises(ValueError, match="^Invalid URL: ") as caught:
        kc.solve(binary()[0])
    assert "pw" not in str(caught.value)


def test_errors_never_show_the_token(server, kc):
    health(server)
    server.script({"path": "/api/solve", "method": "POST", "status": 401, "echo": True,
                   "body": '{"error":"token {{Authorization}} refused"}'})
    with pytest.raises(RuntimeError) as caught:
        kc.solve(binary()[0])
    assert TOKEN not in str(caught.value) and "***" in str(caught.value)


# ---- dumps -----------------------------------------------------------------------------




def test_request_and_response_dumps(server, kc, tmp_path):
    request, response = tmp_path / "request.json", tmp_path / "response.json"
    kc.write_request_data, kc.write_response_data = str(request), str(response)
    kc.compression = True
    answer(server, "not json at all")
    with pytest.raises(RuntimeError, match="^Response json parse failed: Invalid value.$"):
        kc.solve(binary()[0])
    assert request.read_text() == '{"polynomial":[[0,1.0]]}'
    assert response.read_text() == "not json at all"


def test_dumps_scrub_an_echoed_token(server, kc, tmp_path):
    response = tmp_path / "response.json"
    kc.write_response_data = str(response)
    health(server)
    server.script({"path": "/api/solve", "method": "POST", "echo": True,
                   "body": '{"message":"","version":"{{Authorization}}"}'})
    kc.solve(binary()[0])
    assert TOKEN not in response.read_text() and "***" in response.read_text()


def test_empty_dump_paths_write_nothing(server, kc, tmp_path):
    kc.write_request_data = kc.write_response_data = ""
    os.chdir(tmp_path)
    solve(server, kc, binary()[0])
    assert os.listdir(tmp_path) == []


def test_request_dump_that_cannot_be_written_stops_the_solve(server, kc, tmp_path):
    path = str(tmp_path / "missing" / "request.json")
    kc.write_request_data = path
    answer(server)
    with pytest.raises(RuntimeError, match=f"^Failed to write file: {path}$"):
        kc.solve(binary()[0])
    assert posts(server) == []


def test_response_dump_that_cannot_be_written_keeps_the_result(server, kc, tmp_path):
    path = str(tmp_path / "missing" / "response.json")
    kc.write_response_data = path
    answer(server)
    with pytest.warns(RuntimeWarning, match=path):
        r = kc.solve(binary()[0])
    assert [s.values for s in r] == [[1]]
