"""A whole client call from Python against the loopback stand-in (run as a
child process, since the call keeps the interpreter lock while it waits):
requests, errors, secrets, dumps, and Ctrl-C during a request."""

import json
import os
import signal
import subprocess
import sys
import time
import warnings

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "standins"))

import http_standin  # noqa: E402
import morvane_testclient  # noqa: E402
from morvane_testclient import client  # noqa: E402

ANSWER = json.dumps({"energies": [-1.0], "spins": [[1, 1]], "execution_time": 0.5})
POLY = {(0, 1): -1.0, (1,): 0.5}
TOKEN = "s3cret-token-value"
# Ctrl-C raises within about 100 ms; the rest is margin for a loaded machine.
INTERRUPT_BOUND = 0.5


@pytest.fixture(scope="module")
def standin(tmp_path_factory):
    s = http_standin.StandinProcess(str(tmp_path_factory.mktemp("tls")))
    os.environ["SSL_CERT_FILE"] = s.ca_file
    yield s
    s.close()


@pytest.fixture
def server(standin):
    standin.reset()
    return standin


@pytest.fixture
def loopback(server):
    c = client.LoopbackClient()
    c.url = server.url("http", "/api")
    c.token = TOKEN
    return c


def header(request, name):
    values = [v for k, v in request["headers"] if k.lower() == name.lower()]
    return values[0] if values else None


@pytest.mark.parametrize("kind", ["http", "https"])
def test_solve_round_trip(server, loopback, kind):
    loopback.url = server.url(kind, "/api")
    server.script({"path": "/api/solve", "method": "POST", "body": ANSWER})
    loopback.parameters.num_outputs = 1
    r = loopback.solve(POLY)
    assert [s.values for s in r] == [[1, 1]]
    assert r.annealing_time_ms == 500
    (sent,) = server.requests()
    assert sent["tls"] == (kind == "https")
    assert header(sent, "Authorization") == "Bearer " + TOKEN
    assert header(sent, "User-Agent") == "KestranyMorvane/0.11.1"
    body = json.loads(sent["body"])
    assert sorted(body["poly"]) == [[0, 1, -1.0], [1, 0.5]]
    assert body["parameters"] == {"num_outputs": 1, "mode": "COMPLETE"}


def test_compression_sends_gzip(server, loopback):
    server.script({"path": "/api/solve", "body": ANSWER})
    loopback.compression = True
    loopback.solve(POLY)
    (sent,) = server.requests()
    assert header(sent, "Content-Encoding") == "gzip"
    assert json.loads(sent["body"])["parameters"] == {"mode": "COMPLETE"}


def test_service_errors_are_runtime_errors_with_the_service_text(server, loopback):
    server.script({"path": "/api/solve", "status": 500, "body": '{"error": "no gpu"}'})
    with pytest.raises(RuntimeError, match="^no gpu$"):
        loopback.solve(POLY)


def test_an_unreachable_server(server, loopback):
    loopback.url = server.url("refused")
    with pytest.raises(RuntimeError, match="^Connection failed$"):
        loopback.solve(POLY)


def test_untrusted_certificates_are_refused(server, loopback):
    loopback.url = server.url("https_untrusted")
    with pytest.raises(RuntimeError, match="^SSL certificate verification failed$"):
        loopback.solve(POLY)
    assert server.requests() == []


def test_a_non_finite_coefficient_is_refused_before_anything_is_sent(server, loopback):
    for bad in (float("nan"), float("inf")):
        with pytest.raises(ValueError):
            loopback.solve({(0,): bad})
    assert server.requests() == []


def test_proxy_with_credentials(server, loopback):
    server.script({"path": "/api/solve", "body": ANSWER})
    port = server.ports["auth_proxy"]
    loopback.proxy = f"http://proxyuser:proxysecret@127.0.0.1:{port}"
    loopback.solve(POLY)
    (entry,) = server.proxy_log()
    assert entry["authorized"]


@pytest.mark.parametrize("setting, value", [
    ("url", "https://alice:hunter2@example.com/solve?x"),
    ("proxy", "socks5://bob:hunter2@127.0.0.1:1080"),
])
def test_credentials_never_appear_in_errors(loopback, setting, value):
    setattr(loopback, setting, value)
    with pytest.raises(ValueError) as e:
        loopback.solve(POLY)
    assert "hunter2" not in str(e.value)
    assert str(e.value).startswith("Invalid URL: ")
    assert ":***@" in str(e.value)


def test_the_token_stays_out_of_repr_errors_and_dumps(server, loopback, tmp_path):
    assert TOKEN not in repr(loopback)
    loopback.write_request_data = str(tmp_path / "request.json")
    loopback.write_response_data = str(tmp_path / "response.json")
    # A careless service that echoes the Authorization header back, in an
    # error reply and in a good one.
    echoed = dict(json.loads(ANSWER), seen="{{Authorization}}")
    server.script(
        {"path": "/api/solve", "status": 401, "echo": True, "times": 1,
         "body": '{"error": "rejected {{Authorization}}"}'},
        {"path": "/api/solve", "echo": True, "body": json.dumps(echoed)})
    with pytest.raises(RuntimeError) as e:
        loopback.solve(POLY)
    assert str(e.value) == "rejected Bearer ***"
    assert len(loopback.solve(POLY)) == 1
    assert all(header(r, "Authorization") == "Bearer " + TOKEN for r in server.requests())
    response = (tmp_path / "response.json").read_text()
    assert TOKEN not in response
    assert json.loads(response)["seen"] == "Bearer ***"
    assert TOKEN not in (tmp_path / "request.json").read_text()


@pytest.mark.parametrize("setting, value, shown", [
    ("url", "http://alice:hunter2@127.0.0.1:9/api", "url='http://alice:***@127.0.0.1:9/api'"),
    ("proxy", "http://bob:hunter2@127.0.0.1:3128", "proxy='http://bob:***@127.0.0.1:3128'"),
    ("token", "hunter2", "token='***'"),
])
def test_repr_shows_no_secret(setting, value, shown):
    c = client.LoopbackClient()
    setattr(c, setting, value)
    text = repr(c)
    assert "hunter2" not in text
    assert shown in text
    assert text.startswith("LoopbackClient(url=")


def test_a_reply_beyond_the_model_is_refused(server, loopback):
    server.script({"path": "/api/solve", "body": '{"energies": [0], "spins": [[1, 1, 1]]}'})
    with pytest.raises(RuntimeError,
                       match="^Malformed response: spins 0 has 3 values for 2 variables$"):
        loopback.solve(POLY)


def test_dumps_hold_the_exact_bodies(server, loopback, tmp_path):
    server.script({"path": "/api/solve", "body": ANSWER})
    loopback.write_request_data = str(tmp_path / "request.json")
    loopback.write_response_data = str(tmp_path / "response.json")
    loopback.solve(POLY)
    assert (tmp_path / "request.json").read_text() == server.requests()[0]["body"]
    assert (tmp_path / "response.json").read_text() == ANSWER


def test_a_request_dump_failure_sends_nothing(server, loopback, tmp_path):
    name = str(tmp_path / "missing" / "request.json")
    loopback.write_request_data = name
    with pytest.raises(RuntimeError) as e:
        loopback.solve(POLY)
    assert str(e.value) == "Failed to write file: " + name
    assert server.requests() == []


def test_a_response_dump_failure_keeps_the_result(server, loopback, tmp_path):
    server.script({"path": "/api/solve", "body": ANSWER})
    name = str(tmp_path / "missing" / "response.json")
    loopback.write_response_data = name
    with pytest.warns(RuntimeWarning) as record:
        r = loopback.solve(POLY)
    assert len(r) == 1
    assert [str(w.message) for w in record] == ["Failed to write file: " + name]
    assert len(server.requests()) == 1


def test_warnings_reach_the_python_filters():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match="^careful$"):
            morvane_testclient.warn("careful")


@pytest.mark.parametrize("warn", ["warn_on_worker", "warn_on_thread"])
def test_warnings_from_other_threads_reach_python(warn):
    # The worker of an interruptible run hands its warning to the waiting
    # caller; another thread takes the interpreter lock itself.
    with pytest.warns(RuntimeWarning, match="^from afar$"):
        getattr(morvane_testclient, warn)("from afar")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match="^from afar$"):
            getattr(morvane_testclient, warn)("from afar")


def test_a_warning_on_the_worker_comes_with_the_result():
    with pytest.warns(RuntimeWarning):
        assert morvane_testclient.warn_on_worker("noted") == 7


# ---- Ctrl-C ------------------------------------------------------------------------

def native_threads():
    return len(os.listdir("/proc/self/task"))


def send_sigint_when(server_url, condition="request"):
    """Starts a process that sends SIGINT to us once the stand-in has the
    request (or at once), and prints the monotonic time at which it did."""
    script = f"""
import json, os, signal, sys, time, urllib.request
deadline = time.monotonic() + 20
while {condition == "request"!r} and time.monotonic() < deadline:
    with urllib.request.urlopen({server_url!r} + "/_standin/requests") as r:
        if json.loads(r.read()):
            break
    time.sleep(0.01)
time.sleep(0.05)
os.kill({os.getpid()}, signal.SIGINT)
print(time.monotonic(), flush=True)
"""
    return subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE)


def test_ctrl_c_during_a_hanging_request(server, loopback):
    server.script({"path": "/api/solve", "action": "hang"})
    threads_before = native_threads()
    handler_before = signal.getsignal(signal.SIGINT)
    sender = send_sigint_when(server.url("http"))
    with pytest.raises(RuntimeError) as e:
        loopback.solve(POLY)
    caught = time.monotonic()
    sent = float(sender.communicate(timeout=20)[0])
    assert str(e.value) == "KeyboardInterrupt"
    assert caught - sent < INTERRUPT_BOUND, "raised within about 100 ms"
    assert morvane_testclient.interrupt_users() == 0
    assert signal.getsignal(signal.SIGINT) is handler_before
    # The worker stopped the transfer: the server saw the connection close,
    # and no thread is left behind.
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        (req,) = server.requests()
        if req.get("hang_closed_after") is not None and native_threads() <= threads_before:
            break
        time.sleep(0.02)
    assert req["hang_closed_after"] is not None and req["hang_closed_after"] < 2.0
    assert native_threads() <= threads_before
    # Python's own handler is back at the C level too: the next Ctrl-C is a
    # KeyboardInterrupt again.
    with pytest.raises(KeyboardInterrupt):
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(1)


def test_ctrl_c_during_an_interruptible_sleep(server):
    sender = send_sigint_when(server.url("http"), condition="now")
    with pytest.raises(RuntimeError, match="^KeyboardInterrupt$"):
        morvane_testclient.sleep_interruptible(20000)
    caught = time.monotonic()
    assert caught - float(sender.communicate(timeout=20)[0]) < INTERRUPT_BOUND
    assert morvane_testclient.sleep_interruptible(1) == 0


def test_the_client_is_usable_after_an_interrupt(server, loopback):
    server.script({"path": "/api/solve", "action": "hang", "times": 1},
                  {"path": "/api/solve", "body": ANSWER})
    sender = send_sigint_when(server.url("http"))
    with pytest.raises(RuntimeError, match="KeyboardInterrupt"):
        loopback.solve(POLY)
    sender.wait(timeout=20)
    assert len(loopback.solve(POLY)) == 1
