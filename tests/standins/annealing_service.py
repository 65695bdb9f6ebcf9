"""Loopback stand-in of the maker's annealing service.

It answers GET <base>/health and POST <base>/solve the way the annealing-service
client speaks to the real service, checks every request strictly, and solves
what it receives with a small simulated annealer (numpy), so end-to-end tests
can check solutions for feasibility and energy.

Use it in-process (`AnnealingService`, server threads; only for callers that
release the interpreter lock while they wait) or as a child process
(`AnnealingServiceProcess`, or the command line below); both have the same
control surface. Everything binds to 127.0.0.1.

    python3 annealing_service.py --port 0 [--base-path /api] [--open]
        [--tls-dir DIR] [--stdin] [--default-timeout-ms 200] ...

prints the service URL as its first line and serves until SIGTERM or SIGINT,
or with --stdin until its standard input closes. The token it accepts comes
from the environment variable MORVANE_STANDIN_TOKEN (default DEFAULT_TOKEN),
never from the command line, and is never printed; --open accepts requests
without a token.

Switches for tests (methods of both classes, or POST /_standin/<name> with a
JSON body): `fail` (scripted status and body), `hang` (never answer until the
client closes), `drop` (close without an answer), `hold` / `release` (wait
until released, then answer normally), `slow` (answer normally after a
delay), `configure` (settings), `reset`; and for reading: `requests`,
`count`, `last` (method, path, headers, decoded body of each request).
"""

import argparse
import hmac
import http.server
import json
import os
import select
import signal
import ssl
import subprocess
import sys
import threading
import time
import urllib.request
import zlib

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)

import http_standin  # noqa: E402

HOST = http_standin.HOST
CONTROL_PREFIX = http_standin.CONTROL_PREFIX
TOKEN_ENV = "MORVANE_STANDIN_TOKEN"
DEFAULT_TOKEN = "standin-token"

DEFAULT_SETTINGS = {
    "service_version": "standin-1.0",
    "message": "",                 # sent as "message" when not empty
    "default_timeout_ms": 1000,    # when the request has no "timeout"
    "max_timeout_ms": 10000,       # the service's upper bound
    "gpus": 1,                     # what "num_gpus" 0 grants
    "max_degree": 2,               # the client writes quadratic terms only
    "max_variables": 65536,
    "max_body_bytes": 64 << 20,
    "max_all_outputs": 1000,       # "num_outputs" 0 returns at most this many
    "seed": None,
    "strict_layout": True,         # member order and no white space, as the client writes
}

TOP_MEMBERS = ("timeout", "num_gpus", "penalty_calibration", "outputs", "polynomial",
               "matrix", "constant", "constraints")
OUTPUT_MEMBERS = ("spins", "energies", "sort", "duplicate", "feasibilities", "num_outputs")
TERM_MEMBERS = ("multiplier", "penalty", "condition")
CONDITION_MEMBERS = ("left", "op", "right")
OPS = ("EQ", "LE", "GE", "LT", "GT")
INT32_MAX = 2**31 - 1
INT64_MAX = 2**63 - 1


class Rejected(Exception):
    """An error reply: HTTP status and text."""

    def __init__(self, status, text, allow=None):
        super().__init__(text)
        self.status = status
        self.text = text
        self.allow = allow


def _bad(text):
    return Rejected(400, text)


# ---- request checks ---------------------------------------------------------------


def _is_number(value):
    return type(value) in (int, float)  # bool is not a JSON number


def _unique_members(pairs):
    obj = {}
    for key, value in pairs:
        if key in obj:
            raise _bad(f'duplicate member "{key}"')
        obj[key] = value
    return obj


def _no_constant(name):
    raise _bad(f"request body is not JSON: {name} is not a JSON value")


def _finite(text):
    value = float(text)
    if not np.isfinite(value):
        raise _bad(f"request body is not JSON: {text} is not a finite number")
    return value


def parse_json(text):
    try:
        return json.loads(text, object_pairs_hook=_unique_members, parse_constant=_no_constant,
                          parse_float=_finite)
    except json.JSONDecodeError as e:
        raise _bad(f"request body is not JSON: {e.msg}") from None


def _check_members(obj, where, allowed, ordered, required=()):
    if type(obj) is not dict:
        raise _bad(f"{where} must be a JSON object")
    last = -1
    for key in obj:
        if key not in allowed:
            raise _bad(f'{where}: unknown member "{key}"')
        rank = allowed.index(key)
        if ordered and rank < last:
            raise _bad(f'{where}: member "{key}" out of order')
        last = rank
    for name in required:
        if name not in obj:
            raise _bad(f'{where}: missing member "{name}"')


def _integer(value, where, top):
    if type(value) is not int or not 0 <= value <= top:
        raise _bad(f"{where} must be an integer from 0 to {top}")
    return value


def _boolean(value, where):
    if type(value) is not bool:
        raise _bad(f"{where} must be true or false")
    return value


class _Form:
    """The number form (integer or real) of a group of numbers: the client
    writes each group in the form of its C++ type, never mixed."""

    def __init__(self):
        self.form = None
        self.first = None

    def see(self, value, where):
        form = "integer" if type(value) is int else "real"
        if self.form is None:
            self.form, self.first = form, where
        elif form != self.form:
            raise _bad(f"{where}: {form} number where {self.first} is {self.form}")


def _terms(value, where, form, limits):
    """A term list: a bare number (the constant) or [indices..., coefficient]
    with ascending indices. Returns {index tuple: coefficient}."""
    if type(value) is not list:
        raise _bad(f"{where} must be a list of terms")
    max_degree, max_variables = limits
    out = {}
    for k, term in enumerate(value):
        at = f"{where}[{k}]"
        if _is_number(term):
            indices, coef = (), term
        elif type(term) is list and len(term) >= 2:
            indices, coef = tuple(term[:-1]), term[-1]
            if len(indices) > max_degree:
                raise _bad(f"{at}: {len(indices)} variables in a term; at most {max_degree}")
            for i in indices:
                if type(i) is not int or not 0 <= i < max_variables:
                    raise _bad(f"{at}: a variable index must be an integer from 0 to "
                               f"{max_variables - 1}")
            if any(a >= b for a, b in zip(indices, indices[1:])):
                raise _bad(f"{at}: variable indices must be distinct and ascending")
            if not _is_number(coef):
                raise _bad(f"{at}: the coefficient must be a number")
        else:
            raise _bad(f"{at}: a term is a number or a list of variable indices and a coefficient")
        if indices in out:
            raise _bad(f"{at}: the term {list(indices)} appears twice")
        form.see(coef, at)
        out[indices] = coef
    return out


def _matrix(value, form, max_variables):
    if type(value) is not list:
        raise _bad('"matrix" must be a list of rows')
    n = len(value)
    if n > max_variables:
        raise _bad(f'"matrix" has {n} rows; at most {max_variables}')
    terms = {}
    for r, row in enumerate(value):
        if type(row) is not list or len(row) != n - r:
            raise _bad(f"matrix[{r}] must be a list of {n - r} numbers")
        for c, a in enumerate(row):
            if not _is_number(a):
                raise _bad(f"matrix[{r}][{c}] must be a number")
            form.see(a, f"matrix[{r}][{c}]")
            if a != 0:
                terms[(r,) if c == 0 else (r, r + c)] = a
    return n, terms


class Constraint:
    def __init__(self, multiplier, penalty, left, op, right):
        self.multiplier = multiplier
        self.penalty = penalty
        self.left = left
        self.op = op
        self.right = right


def _number(value, where, form):
    if not _is_number(value):
        raise _bad(f"{where} must be a number")
    form.see(value, where)
    return value


def _constraints(value, forms, limits, ordered):
    if type(value) is not list:
        raise _bad('"constraints" must be a list of objects')
    coefficients, multipliers = forms
    out = []
    for k, item in enumerate(value):
        at = f"constraints[{k}]"
        _check_members(item, at, TERM_MEMBERS, ordered, TERM_MEMBERS)
        multiplier = _number(item["multiplier"], f"{at}.multiplier", multipliers)
        penalty = _terms(item["penalty"], f"{at}.penalty", coefficients, limits)
        condition = item["condition"]
        where = f"{at}.condition"
        _check_members(condition, where, CONDITION_MEMBERS, ordered, CONDITION_MEMBERS)
        left = _terms(condition["left"], f"{where}.left", coefficients, limits)
        if condition["op"] not in OPS:
            raise _bad(f"{where}.op must be one of " + ", ".join(f'"{o}"' for o in OPS))
        right = _number(condition["right"], f"{where}.right", coefficients)
        out.append(Constraint(multiplier, penalty, left, condition["op"], right))
    return out


class Request:
    """A checked solve request: the objective as {index tuple: coefficient}
    (the constant under ()), the constraints and the parameters."""

    def __init__(self, doc, settings):
        ordered = settings["strict_layout"]
        _check_members(doc, "the request", TOP_MEMBERS, ordered)
        self.timeout = self.num_gpus = self.penalty_calibration = None
        if "timeout" in doc:
            self.timeout = _integer(doc["timeout"], '"timeout"', INT64_MAX)
        if "num_gpus" in doc:
            self.num_gpus = _integer(doc["num_gpus"], '"num_gpus"', INT32_MAX)
        if "penalty_calibration" in doc:
            self.penalty_calibration = _boolean(doc["penalty_calibration"],
                                                '"penalty_calibration"')
        self.outputs = self._outputs(doc.get("outputs"), ordered)
        if ("polynomial" in doc) == ("matrix" in doc):
            raise _bad('the request needs exactly one of "polynomial" and "matrix"')
        limits = (settings["max_degree"], settings["max_variables"])
        objective = _Form()
        self.n = 0
        if "polynomial" in doc:
            if "constant" in doc:
                raise _bad('"constant" belongs to "matrix"')
            self.objective = _terms(doc["polynomial"], "polynomial", objective, limits)
        else:
            self.n, self.objective = _matrix(doc["matrix"], objective, settings["max_variables"])
            if "constant" in doc:
                self.objective[()] = self._constant(doc["constant"], objective)
        coefficients, multipliers = _Form(), _Form()
        self.constraints = _constraints(doc.get("constraints", []), (coefficients, multipliers),
                                        limits, ordered)
        if objective.form and multipliers.form and objective.form != multipliers.form:
            raise _bad(f"{multipliers.first} is {multipliers.form} but the objective is "
                       f"{objective.form}")
        if multipliers.form == "integer" and coefficients.form == "real":
            raise _bad(f"{coefficients.first} is real but the multipliers are integers")
        self.integer = objective.form == "integer"
        self.integer_conditions = coefficients.form == "integer"
        polys = [self.objective] + [p for c in self.constraints for p in (c.penalty, c.left)]
        self.n = max([self.n] + [max(m) + 1 for p in polys for m in p if m])

    @staticmethod
    def _outputs(value, ordered):
        out = {"spins": True, "energies": True, "sort": True, "duplicate": False,
               "feasibilities": True, "num_outputs": 1}
        if value is None:
            return out
        _check_members(value, '"outputs"', OUTPUT_MEMBERS, ordered)
        if not value:
            raise _bad('"outputs" is empty; the client leaves it out instead')
        for key, item in value.items():
            where = f'"outputs"."{key}"'
            out[key] = (_integer(item, where, INT32_MAX) if key == "num_outputs"
                        else _boolean(item, where))
        return out

    @staticmethod
    def _constant(value, form):
        _number(value, '"constant"', form)
        # Any real constant that is not zero is sent, negative ones included.
        if type(value) is not int and value == 0:
            raise _bad('"constant" is zero; the client leaves it out')
        return value


# ---- the annealer ---------------------------------------------------------------


class Energy:
    """A polynomial {index tuple: coefficient} evaluated on many 0/1 rows at
    once; exact for integer coefficients."""

    def __init__(self, terms, integer):
        self.dtype = np.int64 if integer else np.float64
        self.constant = terms.get((), 0)
        by_degree = {}
        for indices, coef in terms.items():
            if indices:
                idx, coefs = by_degree.setdefault(len(indices), ([], []))
                idx.append(indices)
                coefs.append(coef)
        self.groups = [(np.array(idx, dtype=np.intp), np.array(coefs, dtype=self.dtype))
                       for idx, coefs in by_degree.values()]

    def __call__(self, states):
        total = np.zeros(len(states), dtype=self.dtype)
        for idx, coefs in self.groups:
            # No BLAS: its thread pool does not mix with forks and server threads.
            total += (states[:, idx].all(axis=2) * coefs).sum(axis=1)
        return total + self.constant


class Condition:
    def __init__(self, constraint, integer):
        self.left = Energy(constraint.left, integer)
        self.op, self.right = constraint.op, constraint.right
        self.tol = 0 if integer else 1e-9

    def __call__(self, states):
        v, r, tol = self.left(states), self.right, self.tol
        if self.op == "EQ":
            return abs(v - r) <= tol
        if self.op == "LE":
            return v <= r + tol
        if self.op == "GE":
            return v >= r - tol
        if self.op == "LT":
            return v < r - tol
        return v > r + tol


class Annealer:
    """Single-flip Metropolis annealing of several replicas at once over a
    polynomial of any degree. Local fields carry the linear and quadratic
    part; terms of higher degree are evaluated at each move."""

    REPLICAS = 8

    def __init__(self, n, terms, rng):
        self.n, self.rng = n, rng
        self.linear = np.zeros(n)
        pairs, higher = {}, {}
        weight = np.zeros(n)
        smallest = np.inf
        for indices, coef in terms.items():
            if not indices or coef == 0:
                continue
            smallest = min(smallest, abs(coef))
            weight[list(indices)] += abs(coef)
            if len(indices) == 1:
                self.linear[indices[0]] += coef
            elif len(indices) == 2:
                a, b = indices
                pairs.setdefault(a, {})[b] = coef
                pairs.setdefault(b, {})[a] = coef
            else:
                for pos, i in enumerate(indices):
                    others = np.array(indices[:pos] + indices[pos + 1:])
                    higher.setdefault(i, []).append((coef, others))
        self.couplings = {i: (np.array(list(d)), np.array(list(d.values())))
                          for i, d in pairs.items()}
        self.higher = higher
        self.active = np.flatnonzero(weight)
        # Hot enough to cross any single-flip barrier, cold enough to freeze
        # the smallest coefficient.
        self.hot = weight.max() if len(self.active) else 1.0
        self.cold = min(smallest / 10, self.hot / 100) if len(self.active) else 0.1

    def start(self):
        x = np.zeros((self.REPLICAS, self.n))
        x[:, self.active] = self.rng.integers(0, 2, (self.REPLICAS, len(self.active)))
        f = np.tile(self.linear, (len(x), 1))
        for i, (idx, cpl) in self.couplings.items():
            f[:, i] += (x[:, idx] * cpl).sum(axis=1)
        return x, f

    def sweep(self, x, f, temperature):
        """One pass over the variables in random order; at temperature 0 only
        strict improvements. Returns the number of accepted flips."""
        order = self.rng.permutation(self.active)
        draws = self.rng.random((len(order), len(x)))
        flips = 0
        for k, i in enumerate(order):
            g = f[:, i]
            for coef, others in self.higher.get(i, ()):
                g = g + coef * x[:, others].prod(axis=1)
            d = (1 - 2 * x[:, i]) * g
            if temperature > 0:
                accept = (d <= 0) | (draws[k] < np.exp(-np.maximum(d, 0) / temperature))
            else:
                accept = d < 0
            if not accept.any():
                continue
            flips += int(accept.sum())
            step = np.where(accept, 1 - 2 * x[:, i], 0.0)
            x[:, i] += step
            if i in self.couplings:
                idx, cpl = self.couplings[i]
                f[:, idx] += np.outer(step, cpl)
        return flips


class _Pool:
    """Distinct solutions seen: (infeasible, objective energy, ms when first
    found, arrival number, values)."""

    def __init__(self, objective, conditions, cap):
        self.objective, self.conditions, self.cap = objective, conditions, cap
        self.entries = {}

    def add(self, x, found_ms):
        states = x.astype(np.int8)
        energies = self.objective(states)
        feasible = np.ones(len(states), dtype=bool)
        for condition in self.conditions:
            feasible &= condition(states)
        for row, e, ok in zip(states, energies, feasible):
            key = row.tobytes()
            if key not in self.entries:
                self.entries[key] = (not ok, e.item(), found_ms, len(self.entries), row)
        if len(self.entries) > 2 * self.cap:
            self.entries = dict(sorted(self.entries.items(), key=lambda kv: kv[1][:4])[:self.cap])

    def best(self):
        return sorted(self.entries.values(), key=lambda e: e[:4])


def _same_energy(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))


def _select(pool, outputs, wanted):
    """Feasible before infeasible, then lowest energy; without "duplicate"
    one solution per energy value."""
    chosen = []
    for entry in pool.best():
        if len(chosen) == wanted:
            break
        if outputs["duplicate"] or not any(_same_energy(entry[1], c[1]) for c in chosen):
            chosen.append(entry)
    chosen.sort(key=(lambda e: (e[1], e[3])) if outputs["sort"] else (lambda e: e[3]))
    return chosen


def solve(request, settings, stopping):
    """Anneals until the applied timeout (or until every assignment of the
    variables in use has been seen); returns the reply object."""
    started = time.monotonic()
    cpu_started = time.thread_time()
    rng = np.random.default_rng(settings["seed"])
    timeout = request.timeout if request.timeout is not None else settings["default_timeout_ms"]
    timeout = min(timeout, settings["max_timeout_ms"])
    deadline = started + timeout / 1000
    outputs = request.outputs
    wanted = outputs["num_outputs"] or settings["max_all_outputs"]
    calibrate = request.penalty_calibration is not False
    conditions = [Condition(c, request.integer_conditions) for c in request.constraints]
    scales = [1.0] * len(conditions)
    pool = _Pool(Energy(request.objective, request.integer), conditions, max(wanted, 64))
    runs, sweeps = 0, 32

    def elapsed_ms():
        return (time.monotonic() - started) * 1000

    while True:
        terms = {m: float(c) for m, c in request.objective.items()}
        for con, scale in zip(request.constraints, scales):
            for m, c in con.penalty.items():
                terms[m] = terms.get(m, 0.0) + float(con.multiplier) * scale * c
        annealer = Annealer(request.n, terms, rng)
        x, f = annealer.start()
        pool.add(x, elapsed_ms())
        for t in np.geomspace(annealer.hot, annealer.cold, sweeps):
            if time.monotonic() >= deadline or stopping.is_set():
                break
            annealer.sweep(x, f, t)
            pool.add(x, elapsed_ms())
        for _ in range(50):  # settle into local minima
            if not annealer.sweep(x, f, 0):
                break
        pool.add(x, elapsed_ms())
        runs += 1
        searched_all = len(pool.entries) >= 2 ** min(len(annealer.active), 62)
        if searched_all or time.monotonic() >= deadline or stopping.is_set():
            break
        if calibrate and conditions:
            # Double the weight of what the lowest penalised replica violates.
            states = x.astype(np.int8)
            best = states[np.argmin(Energy(terms, False)(states))][None, :]
            for k, condition in enumerate(conditions):
                if not condition(best)[0]:
                    scales[k] = min(2 * scales[k], 2.0**20)
        sweeps = min(2 * sweeps, 1024)

    chosen = _select(pool, outputs, wanted)
    reply = {}
    if outputs["spins"]:
        reply["spins"] = [e[4].tolist() for e in chosen]
    if outputs["energies"]:
        reply["energies"] = [float(e[1]) for e in chosen]
    if outputs["feasibilities"]:
        reply["feasibilities"] = [not e[0] for e in chosen]
    reply["execution_time"] = {
        "annealing_time": elapsed_ms(),
        "queue_time": 0.0,
        "cpu_time": (time.thread_time() - cpu_started) * 1000,
        "time_stamps": [e[2] for e in chosen],
    }
    granted = settings["gpus"]
    reply["execution_parameters"] = {
        "timeout": timeout,
        "num_gpus": min(request.num_gpus, granted) if request.num_gpus else granted,
        "num_iterations": runs,
        "penalty_calibration": calibrate,
        "penalty_multipliers": [float(c.multiplier) * s
                                for c, s in zip(request.constraints, scales)],
        "version": settings["service_version"],
    }
    if settings["message"]:
        reply["message"] = settings["message"]
    return reply


# ---- HTTP ---------------------------------------------------------------------------


def _check_settings(names):
    unknown = set(names) - set(DEFAULT_SETTINGS)
    if unknown:
        raise ValueError("unknown settings: " + ", ".join(sorted(unknown)))


class _ServiceState(http_standin._State):
    def __init__(self, token, require_token, base_path, settings):
        super().__init__()
        _check_settings(settings)
        self.token = (token or "").encode()
        self.require_token = require_token
        self.base_path = base_path
        self.initial = dict(DEFAULT_SETTINGS, **settings)
        self.settings = dict(self.initial)
        self.held_paths, self.gate, self.held = set(), threading.Event(), 0
        self.delays = {}
        self.solving = threading.Lock()

    def reset(self):
        super().reset()
        self.release()
        with self.lock:
            self.settings = dict(self.initial)
            self.delays.clear()
            self.held = 0

    def release(self):
        with self.lock:
            self.held_paths.clear()
            self.gate.set()
            self.gate = threading.Event()

    def authorized(self, header):
        if not self.require_token:
            return True
        scheme, _, given = (header or "").partition(" ")
        return scheme.lower() == "bearer" and hmac.compare_digest(given.encode(), self.token)


def control(state, name, payload):
    """The test controls, shared by the in-process object and the requests
    to /_standin/<name>. Raises KeyError for an unknown name."""
    with state.lock:
        if name == "script":
            state.rules.extend(dict(r) for r in payload)
        elif name == "requests":
            return list(state.requests)
        elif name == "stats":
            return {"connections": state.connections, "held": state.held}
        elif name == "hold":
            state.held_paths.add(payload["path"])
        elif name == "slow":
            state.delays[payload["path"]] = float(payload["seconds"])
        elif name == "settings":
            _check_settings(payload or {})
            state.settings.update(payload or {})
            return dict(state.settings)
        elif name not in ("reset", "release"):
            raise KeyError(name)
    if name == "reset":
        state.reset()
    elif name == "release":
        state.release()
    return "ok"


def _gunzip(raw, limit):
    inflater = zlib.decompressobj(16 + zlib.MAX_WBITS)
    try:
        data = inflater.decompress(raw, limit + 1)
    except zlib.error:
        raise _bad("request body is not valid gzip") from None
    if len(data) > limit:
        raise Rejected(413, "request body too large")
    if not inflater.eof or inflater.unused_data:
        raise _bad("request body is not valid gzip")
    return data


class _ServiceHandler(http_standin._Handler):
    """The service on top of the scriptable handler: a request that a
    scripted rule matches is answered by the rule (fail, hang, drop), every
    other one by the service."""

    def _reply(self, status, obj, headers=None):
        self._answer(status, json.dumps(obj, allow_nan=False).encode(), headers,
                     "application/json")

    def _scripted(self):
        # Peek without using up a rule: the base handler takes it for real.
        probe = http_standin._State()
        with self.server.state.lock:
            probe.rules = [dict(r) for r in self.server.state.rules]
        return probe.take_rule(self.command, self.path.split("?")[0]) is not None

    def _serve(self):
        state = self.server.state
        if self.path.startswith(CONTROL_PREFIX):
            return self._control_request()
        if self._scripted():
            return super()._serve()
        record = {"method": self.command, "path": self.path,
                  "headers": [[k, v] for k, v in self.headers.items()],
                  "body": "", "tls": isinstance(self.request, ssl.SSLSocket)}
        with state.lock:
            state.requests.append(record)
        health = self.path == state.base_path + "/health"
        try:
            body = self._body(record)
            self._wait()
            reply = self._route(health, body)
        except Rejected as e:
            record["status"] = e.status
            headers = {"Allow": e.allow} if e.allow else None
            # The client reads "status" from health replies, "error" from solve replies.
            return self._reply(e.status, {"status" if health else "error": e.text}, headers)
        record["status"] = 200
        self._reply(200, reply)

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = _serve

    def _body(self, record):
        limit = self.server.state.settings["max_body_bytes"]
        length = self.headers.get("Content-Length", "0").strip() or "0"
        if not length.isdigit():
            self.close_connection = True
            raise _bad("invalid Content-Length")
        if int(length) > limit:
            raise Rejected(413, "request body too large")
        raw = self._read_body()
        record["raw_length"] = len(raw)
        encoding = self.headers.get("Content-Encoding", "identity").strip().lower()
        if encoding == "gzip":
            raw = _gunzip(raw, limit)
        elif encoding != "identity":
            raise Rejected(415, f"unsupported Content-Encoding: {encoding}")
        record["body"] = raw.decode("utf-8", "replace")
        return raw

    def _wait(self):
        """The hold and slow switches."""
        state = self.server.state
        with state.lock:
            gate = state.gate if self.path in state.held_paths else None
            state.held += gate is not None
            seconds = state.delays.get(self.path, 0)
        while gate is not None and not gate.wait(0.02) and not state.stopping.is_set():
            pass
        state.stopping.wait(seconds)

    def _route(self, health, body):
        state = self.server.state
        method = "GET" if health else "POST"
        if not health and self.path != state.base_path + "/solve":
            raise Rejected(404, "not found")
        if self.command != method:
            raise Rejected(405, "method not allowed", allow=method)
        if not state.authorized(self.headers.get("Authorization")):
            raise Rejected(401, "unauthorized" if health else "bad credentials")
        with state.lock:
            settings = dict(state.settings)
        if health:
            return {"status": "ok", "version": settings["service_version"]}
        content_type = self.headers.get("Content-Type", "").split(";")[0].strip().lower()
        if content_type != "application/json":
            raise Rejected(415, "Content-Type must be application/json")
        try:
            text = body.decode("utf-8")
        except UnicodeDecodeError:
            raise _bad("request body is not UTF-8") from None
        if settings["strict_layout"] and any(c in text for c in " \t\r\n"):
            raise _bad("request body holds white space")
        request = Request(parse_json(text), settings)
        queued = time.monotonic()
        with state.solving:  # one job at a time, like a queue
            waited = (time.monotonic() - queued) * 1000
            reply = solve(request, settings, state.stopping)
        reply["execution_time"]["queue_time"] = waited
        return reply

    def _control_request(self):
        raw = self._read_body()
        try:
            payload = json.loads(raw) if raw else None
            data = control(self.server.state, self.path[len(CONTROL_PREFIX):], payload)
        except KeyError:
            return self._reply(404, {"error": "unknown control"})
        except (ValueError, TypeError) as e:
            return self._reply(400, {"error": str(e)})
        self._reply(200, data)


class _ServiceServer(http_standin._Server):
    def __init__(self, state, port, ssl_context):
        # The base constructor fixes its own handler and port 0.
        self.state = state
        self.ssl_context = ssl_context
        http.server.HTTPServer.__init__(self, (HOST, port), _ServiceHandler)


# ---- the two ways to run it ---------------------------------------------------------


class _Controls:
    """Test switches over `_control(name, payload)`; paths are relative to the
    base path ("/solve", "/health")."""

    base_path = ""

    def script(self, *rules):
        """Rules of http_standin (matched on the full path)."""
        self._control("script", [dict(r) for r in rules])

    def _rule(self, path, times, **fields):
        rule = dict(fields, path=self.base_path + path, method="*")
        if times is not None:
            rule["times"] = times
        self.script(rule)

    def fail(self, path, status, body="", times=None, content_type="application/json"):
        """Answer `path` with this status and body text instead of serving it;
        status 200 with a broken body makes a malformed reply."""
        self._rule(path, times, status=status, body=body, content_type=content_type)

    def hang(self, path, times=None):
        """Never answer `path`; the request ends when the client closes."""
        self._rule(path, times, action="hang")

    def drop(self, path, times=None):
        """Close the connection without an answer."""
        self._rule(path, times, action="drop")

    def hold(self, path="/solve"):
        """Requests to `path` wait until `release`, then are served."""
        self._control("hold", {"path": self.base_path + path})

    def release(self):
        self._control("release", {})

    def held(self):
        """How many requests have been held since the last reset."""
        return self._control("stats")["held"]

    def slow(self, seconds, path="/solve"):
        """Serve `path` normally after `seconds`."""
        self._control("slow", {"path": self.base_path + path, "seconds": seconds})

    def configure(self, **settings):
        return self._control("settings", settings)

    def reset(self):
        """Rules, records, switches and settings back to the start."""
        self._control("reset", {})

    def requests(self, path=None):
        records = self._control("requests")
        if path is None:
            return records
        return [r for r in records if r["path"] == self.base_path + path]

    def count(self, path=None):
        return len(self.requests(path))

    def last(self, path=None):
        records = self.requests(path)
        return records[-1] if records else None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class AnnealingService(_Controls):
    """The stand-in on server threads in this process."""

    def __init__(self, token=DEFAULT_TOKEN, require_token=True, base_path="", port=0,
                 tls_dir=None, **settings):
        self.state = _ServiceState(token, require_token, base_path, settings)
        self.base_path = base_path
        context, self.ca_file = None, None
        if tls_dir is not None:
            ca = http_standin.TestCA(tls_dir)
            context = http_standin.server_context(*ca.issue("annealing"))
            self.ca_file = ca.cert
        self._server = _ServiceServer(self.state, port, context)
        self.port = self._server.server_address[1]
        scheme = "https" if context else "http"
        self.url = f"{scheme}://{HOST}:{self.port}{base_path}"
        self._thread = threading.Thread(target=self._server.serve_forever,
                                        kwargs={"poll_interval": 0.05}, daemon=True)
        self._thread.start()

    def _control(self, name, payload=None):
        return control(self.state, name, payload)

    def close(self):
        self.state.stopping.set()
        self.state.release()
        self._server.shutdown()
        self._server.server_close()
        self._thread.join()


def read_url(process, limit=60):
    """The first line of a started stand-in; a child that does not print it
    within `limit` seconds is killed, so a test fails instead of hanging."""
    ready, _, _ = select.select([process.stdout], [], [], limit)
    line = process.stdout.readline().decode().strip() if ready else ""
    if not line:
        process.kill()
        process.wait()
        raise RuntimeError("the annealing stand-in did not start")
    return line


class AnnealingServiceProcess(_Controls):
    """The stand-in as a child process, for callers that keep the interpreter
    lock while they wait; it ends when closed or when this process ends."""

    def __init__(self, token=DEFAULT_TOKEN, require_token=True, base_path="", tls_dir=None,
                 **settings):
        _check_settings(settings)
        args = [sys.executable, os.path.abspath(__file__), "--port", "0", "--stdin",
                "--base-path", base_path]
        if not require_token:
            args.append("--open")
        if tls_dir is not None:
            args += ["--tls-dir", tls_dir]
        for key, value in settings.items():
            args += ["--" + key.replace("_", "-"),
                     value if isinstance(value, str) else json.dumps(value)]
        # The token goes through the environment: command lines are visible to all.
        env = dict(os.environ, **{TOKEN_ENV: token})
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=env)
        self.url = read_url(self.process)
        self.base_path = base_path
        self.ca_file = os.path.join(tls_dir, "ca.pem") if tls_dir is not None else None
        self._context = ssl.create_default_context(cafile=self.ca_file) if self.ca_file else None

    def _control(self, name, payload=None):
        origin = self.url[:len(self.url) - len(self.base_path)]
        data = None if payload is None else json.dumps(payload).encode()
        with urllib.request.urlopen(origin + CONTROL_PREFIX + name, data=data,
                                    context=self._context) as r:
            return json.loads(r.read())

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)
        self.process.stdout.close()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--base-path", default="")
    parser.add_argument("--open", action="store_true", help="accept requests without a token")
    parser.add_argument("--tls-dir", help="serve HTTPS with a test CA made here (ca.pem)")
    parser.add_argument("--stdin", action="store_true", help="stop when stdin closes")
    for key, default in DEFAULT_SETTINGS.items():
        # Numbers, true/false and null are read as JSON; texts as they are.
        parser.add_argument("--" + key.replace("_", "-"), dest=key, default=default,
                            type=str if isinstance(default, str) else json.loads)
    args = parser.parse_args(argv)
    settings = {key: getattr(args, key) for key in DEFAULT_SETTINGS}
    service = AnnealingService(os.environ.get(TOKEN_ENV, DEFAULT_TOKEN), not args.open,
                               args.base_path, args.port, args.tls_dir, **settings)
    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    if args.stdin:
        threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
    print(service.url, flush=True)
    while not stop.wait(0.2):
        pass
    service.close()


if __name__ == "__main__":
    main()
