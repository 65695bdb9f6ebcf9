"""Loopback stand-ins for the HTTP layer of the clients: a scriptable HTTP and
HTTPS server, a forward proxy that checks Proxy-Authorization, a proxy that
never answers, a listener that closes every connection at once, a port that
refuses connections, a port whose connections never complete, and a
throw-away test CA made with the `openssl` command.

Used in-process from pytest (import this module) or as a child process from the
C++ tests (run it; it prints one JSON line with its ports and files and serves
until its standard input closes). Everything binds to 127.0.0.1 only.

Scripting: rules are matched in order against each request (method and path;
"*" matches any method, a path ending in "*" matches by prefix); a rule with
`times` is used that many times, one without it forever. A request no rule
matches gets 404 "no rule". Rule fields:

    method, path        what to match
    status, body        the answer (body: text, sent as UTF-8)
    echo                when true, every "{{Name}}" in the body becomes the value
                        of the request's header Name ("" when absent), as a
                        careless service would echo a credential back
    headers             extra response headers, e.g. {"Location": "/next"}
    gzip                send the body gzip-encoded (whatever the client accepts)
    action              "respond" (default), "hang" (never answer; wait until the
                        client closes the connection), "drop" (close without an
                        answer after reading the request)
    delay               seconds to wait before answering
    times               how many requests the rule serves

Every request that is not a control request is recorded: method, path, headers,
body (decoded from gzip when the client compressed it), whether it came over
TLS, and for hanging requests how long it took the client to close.

Control (HTTP, on the plain port): POST /_standin/script (a JSON list of rules,
appended), POST /_standin/reset (rules, records and counters), GET
/_standin/requests, GET /_standin/proxy_log, GET /_standin/stats.
"""

import base64
import gzip
import http.server
import json
import os
import re
import select
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HOST = "127.0.0.1"
CONTROL_PREFIX = "/_standin/"


# ---- test CA -------------------------------------------------------------------


class TestCA:
    """A certificate authority in `directory`, made with the openssl command;
    `issue` signs server certificates for given names."""

    def __init__(self, directory, name="morvane test CA"):
        self.directory = directory
        self.cert = os.path.join(directory, "ca.pem")
        self.key = os.path.join(directory, "ca.key")
        self._openssl(
            "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", self.key, "-out", self.cert, "-days", "3",
            "-subj", "/CN=" + name,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign",
        )

    def _openssl(self, *args):
        subprocess.run(["openssl", *args], cwd=self.directory, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def issue(self, stem, dns=("localhost",), ips=(HOST,)):
        key = os.path.join(self.directory, stem + ".key")
        csr = os.path.join(self.directory, stem + ".csr")
        cert = os.path.join(self.directory, stem + ".pem")
        ext = os.path.join(self.directory, stem + ".ext")
        sans = ",".join([f"DNS:{d}" for d in dns] + [f"IP:{i}" for i in ips])
        with open(ext, "w") as f:
            f.write(f"subjectAltName={sans}\nbasicConstraints=CA:FALSE\n"
                    "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
        self._openssl("req", "-new", "-newkey", "ec", "-pkeyopt",
                      "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", csr,
                      "-subj", "/CN=" + (dns[0] if dns else ips[0]))
        self._openssl("x509", "-req", "-in", csr, "-CA", self.cert, "-CAkey", self.key,
                      "-CAcreateserial", "-out", cert, "-days", "3", "-extfile", ext)
        return cert, key


def server_context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx


# ---- scriptable server ---------------------------------------------------------------


def _wait_until_closed(conn, state, limit):
    """Reads and discards until the peer closes; returns the seconds that
    took, or None when the limit or the shutdown came first."""
    start = time.monotonic()
    while time.monotonic() - start < limit and not state.stopping.is_set():
        readable, _, _ = select.select([conn], [], [], 0.02)
        if not readable:
            continue
        try:
            data = conn.recv(4096)
        except (ssl.SSLError, OSError):
            data = b""
        if not data:
            return time.monotonic() - start
    return None



class _State:
    def __init__(self):
        self.lock = threading.Lock()
        self.rules = []
        self.requests = []
        self.proxy_log = []
        self.connections = 0
        self.handshake_failures = 0
        self.closer_accepted = 0
        self.stopping = threading.Event()

    def reset(self):
        with self.lock:
            self.rules.clear()
            self.requests.clear()
            self.proxy_log.clear()
            self.connections = 0
            self.handshake_failures = 0
            self.closer_accepted = 0

    def take_rule(self, method, path):
        with self.lock:
            for rule in self.rules:
                m = rule.get("method", "*")
                p = rule.get("path", "*")
                if m not in ("*", method):
                    continue
                if p.endswith("*"):
                    if not path.startswith(p[:-1]):
                        continue
                elif p != path:
                    continue
                if "times" in rule:
                    if rule["times"] <= 0:
                        continue
                    rule["times"] -= 1
                return dict(rule)
        return None


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "standin"
    sys_version = ""

    def log_message(self, *args):
        pass

    def setup(self):
        state = self.server.state
        with state.lock:
            state.connections += 1
        if isinstance(self.request, ssl.SSLSocket):
            self.request.settimeout(5)
            try:
                self.request.do_handshake()
            except (ssl.SSLError, OSError):
                with state.lock:
                    state.handshake_failures += 1
                raise
            self.request.settimeout(None)
        super().setup()

    def handle(self):
        try:
            super().handle()
        except (ConnectionError, ssl.SSLError, OSError):
            pass

    def _read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().strip().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", "0") or 0))

    def _answer(self, status, body=b"", headers=None, content_type="text/plain"):
        self.send_response_only(status)
        headers = dict(headers or {})
        headers.setdefault("Content-Type", content_type)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = True

    def _control(self, raw):
        state = self.server.state
        name = self.path[len(CONTROL_PREFIX):]
        if name == "script" and self.command == "POST":
            with state.lock:
                state.rules.extend(json.loads(raw or b"[]"))
            return self._answer(200, b"ok")
        if name == "reset" and self.command == "POST":
            state.reset()
            return self._answer(200, b"ok")
        with state.lock:
            if name == "requests":
                data = list(state.requests)
            elif name == "proxy_log":
                data = list(state.proxy_log)
            elif name == "stats":
                data = {"connections": state.connections,
                        "handshake_failures": state.handshake_failures,
                        "closer_accepted": state.closer_accepted}
            else:
                data = None
        if data is None:
            return self._answer(404, b"unknown control")
        return self._answer(200, json.dumps(data).encode(), content_type="application/json")

    def _serve(self):
        raw = self._read_body()
        if self.path.startswith(CONTROL_PREFIX):
            return self._control(raw)
        state = self.server.state
        body = raw
        if self.headers.get("Content-Encoding", "").lower() == "gzip":
            body = gzip.decompress(raw)
        record = {
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
            "body_b64": base64.b64encode(body).decode(),
            "raw_length": len(raw),
            "tls": isinstance(self.request, ssl.SSLSocket),
            "port": self.server.server_address[1],
        }
        with state.lock:
            state.requests.append(record)
        rule = state.take_rule(self.command, self.path.split("?")[0]) or {
            "status": 404, "body": "no rule"}
        if rule.get("delay"):
            time.sleep(rule["delay"])
        action = rule.get("action", "respond")
        if action == "hang":
            record["hang_closed_after"] = self._hang(rule.get("hang_limit", 60))
            self.close_connection = True
            return
        if action == "drop":
            self.close_connection = True
            try:
                self.request.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        payload = rule.get("body", "")
        if rule.get("echo"):
            payload = re.sub(r"\{\{([^}]+)\}\}",
                             lambda m: self.headers.get(m.group(1), ""), payload)
        payload = payload.encode() if isinstance(payload, str) else bytes(payload)
        headers = dict(rule.get("headers", {}))
        if rule.get("gzip"):
            payload = gzip.compress(payload)
            headers["Content-Encoding"] = "gzip"
        self._answer(rule.get("status", 200), payload, headers,
                     rule.get("content_type", "application/json"))

    def _hang(self, limit):
        return _wait_until_closed(self.request, self.server.state, limit)

    do_GET = do_POST = do_DELETE = do_PUT = do_PATCH = do_HEAD = _serve


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, state, ssl_context=None):
        self.state = state
        self.ssl_context = ssl_context
        super().__init__((HOST, 0), _Handler)

    def get_request(self):
        sock, addr = self.socket.accept()
        if self.ssl_context is not None:
            sock = self.ssl_context.wrap_socket(sock, server_side=True,
                                                do_handshake_on_connect=False)
        return sock, addr


# ---- forward proxy -------------------------------------------------------------


def _loopback(host):
    return host in ("127.0.0.1", "localhost")


class _ProxyHandler(socketserver.StreamRequestHandler):
    def handle(self):
        state = self.server.state
        try:
            request_line = self.rfile.readline(65537).decode("latin-1").rstrip("\r\n")
            headers = []
            while True:
                line = self.rfile.readline(65537).decode("latin-1").rstrip("\r\n")
                if not line:
                    break
                k, _, v = line.partition(":")
                headers.append((k.strip(), v.strip()))
        except OSError:
            return
        method, target, _ = (request_line.split(" ", 2) + ["", ""])[:3]
        lower = {k.lower(): v for k, v in headers}
        given = lower.get("proxy-authorization")
        authorized = self.server.credentials is None or given == self.server.credentials
        entry = {"method": method, "target": target, "authorized": authorized,
                 "proxy_authorization": given is not None,
                 "authorization": "authorization" in lower}
        with state.lock:
            state.proxy_log.append(entry)
        if self.server.hang:
            closed_after = _wait_until_closed(self.connection, state, 60)
            with state.lock:
                entry["closed_after"] = closed_after
            return
        if not authorized:
            self.wfile.write(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                             b"Proxy-Authenticate: Basic realm=\"standin\"\r\n"
                             b"Content-Length: 0\r\nConnection: close\r\n\r\n")
            return
        if method == "CONNECT":
            host, _, port = target.rpartition(":")
            if not _loopback(host):
                self.wfile.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                return
            upstream = socket.create_connection((HOST, int(port)))
            self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
            self.wfile.flush()
            self._pipe(self.connection, upstream)
            return
        # Plain HTTP: absolute-form or origin-form with a Host header.
        if target.startswith("http://"):
            rest = target[len("http://"):]
            hostport, slash, path = rest.partition("/")
            path = slash + path
        else:
            hostport, path = lower.get("host", ""), target
        host, _, port = hostport.partition(":")
        if not _loopback(host):
            self.wfile.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        length = int(lower.get("content-length", "0") or 0)
        body = self.rfile.read(length) if length else b""
        upstream = socket.create_connection((HOST, int(port or 80)))
        forwarded = [f"{method} {path} HTTP/1.1"]
        forwarded += [f"{k}: {v}" for k, v in headers if k.lower() != "proxy-authorization"]
        upstream.sendall(("\r\n".join(forwarded) + "\r\n\r\n").encode("latin-1") + body)
        self._pipe(self.connection, upstream)

    @staticmethod
    def _pipe(a, b):
        socks = [a, b]
        try:
            while True:
                readable, _, _ = select.select(socks, [], [], 60)
                if not readable:
                    return
                for s in readable:
                    data = s.recv(65536)
                    if not data:
                        return
                    (b if s is a else a).sendall(data)
        except OSError:
            pass
        finally:
            b.close()


class _ProxyServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, state, user=None, password=None, hang=False):
        self.state = state
        self.hang = hang
        self.credentials = None
        if user is not None:
            token = base64.b64encode(f"{user}:{password}".encode()).decode()
            self.credentials = "Basic " + token
        super().__init__((HOST, 0), _ProxyHandler)


# ---- a listener that closes every connection at once -----------------------------------


class _Closer:
    def __init__(self, state):
        self.state = state
        self.sock = socket.socket()
        self.sock.bind((HOST, 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        while not self.state.stopping.is_set():
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self.state.lock:
                self.state.closer_accepted += 1
            conn.close()

    def close(self):
        self.sock.close()


class _Refuser:
    """A port on which nothing listens: the socket stays bound (so no other
    program can take the port) but never listens, and every connection to it
    is refused."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind((HOST, 0))
        self.port = self.sock.getsockname()[1]

    def close(self):
        self.sock.close()


class _BlackHole:
    """A port whose connections never complete: it listens with an accept
    queue that is filled at once and never drained, so the kernel drops every
    further SYN and a client's connect waits for its own timeout."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind((HOST, 0))
        self.sock.listen(0)
        self.port = self.sock.getsockname()[1]
        self.fillers = []
        for _ in range(8):
            filler = socket.socket()
            filler.setblocking(False)
            filler.connect_ex((HOST, self.port))
            self.fillers.append(filler)
            _, writable, _ = select.select([], [filler], [], 0.2)
            if not writable:
                break  # this one hangs: the queue is full
        else:
            raise RuntimeError("the black hole's accept queue does not fill")

    def close(self):
        for s in self.fillers:
            s.close()
        self.sock.close()


# ---- the whole set -------------------------------------------------------------


class Standin:
    """HTTP and (with a CA) HTTPS servers sharing one script, a forward proxy
    with optional Basic credentials, and a closing listener."""

    def __init__(self, tls_dir=None, proxy_user="proxyuser", proxy_password="proxysecret"):
        self.state = _State()
        self.ca = None
        self._servers = []
        self.http = self._start(_Server(self.state))
        self.ports = {"http": self.http.server_address[1]}
        if tls_dir is not None:
            self.ca = TestCA(tls_dir)
            good = server_context(*self.ca.issue("server"))
            wrong_host = server_context(*self.ca.issue("otherhost", dns=("example.invalid",), ips=()))
            stranger = TestCA(tempfile.mkdtemp(dir=tls_dir), name="unknown CA")
            untrusted = server_context(*stranger.issue("server"))
            self.ports["https"] = self._start(_Server(self.state, good)).server_address[1]
            self.ports["https_wrong_host"] = self._start(
                _Server(self.state, wrong_host)).server_address[1]
            self.ports["https_untrusted"] = self._start(
                _Server(self.state, untrusted)).server_address[1]
        self.proxy = self._start(_ProxyServer(self.state))
        self.auth_proxy = self._start(_ProxyServer(self.state, proxy_user, proxy_password))
        self.hang_proxy = self._start(_ProxyServer(self.state, hang=True))
        self.ports["proxy"] = self.proxy.server_address[1]
        self.ports["auth_proxy"] = self.auth_proxy.server_address[1]
        self.ports["hang_proxy"] = self.hang_proxy.server_address[1]
        self.closer = _Closer(self.state)
        self.ports["closer"] = self.closer.port
        self.refuser = _Refuser()
        self.ports["refused"] = self.refuser.port
        self.black_hole = _BlackHole()
        self.ports["black_hole"] = self.black_hole.port

    def _start(self, server):
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05},
                         daemon=True).start()
        self._servers.append(server)
        return server

    def url(self, kind="http", path=""):
        scheme = "https" if kind.startswith("https") else "http"
        return f"{scheme}://{HOST}:{self.ports[kind]}{path}"

    def script(self, *rules):
        with self.state.lock:
            self.state.rules.extend(dict(r) for r in rules)

    def reset(self):
        self.state.reset()

    def requests(self):
        with self.state.lock:
            return list(self.state.requests)

    def closer_accepted(self):
        with self.state.lock:
            return self.state.closer_accepted

    def proxy_log(self):
        with self.state.lock:
            return list(self.state.proxy_log)

    def close(self):
        self.state.stopping.set()
        for s in self._servers:
            s.shutdown()
            s.server_close()
        self.closer.close()
        self.refuser.close()
        self.black_hole.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class StandinProcess:
    """The stand-in as a child process, for callers that block the
    interpreter while they wait (a client call that keeps the GIL would starve
    an in-process server). Same control surface as `Standin`."""

    def __init__(self, tls_dir):
        import urllib.request  # noqa: F401  (kept local: only this class needs it)
        self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__), tls_dir],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        info = json.loads(self.process.stdout.readline())
        self.ca_file = info.pop("ca", None)
        self.ports = info

    def url(self, kind="http", path=""):
        scheme = "https" if kind.startswith("https") else "http"
        return f"{scheme}://{HOST}:{self.ports[kind]}{path}"

    def _control(self, name, body=None):
        import urllib.request
        data = None if body is None else json.dumps(body).encode()
        with urllib.request.urlopen(self.url("http", CONTROL_PREFIX + name), data=data) as r:
            return json.loads(r.read() or b"null") if body is None else None

    def script(self, *rules):
        self._control("script", list(rules))

    def reset(self):
        self._control("reset", [])

    def requests(self):
        return self._control("requests")

    def proxy_log(self):
        return self._control("proxy_log")

    def stats(self):
        return self._control("stats")

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def main():
    tls_dir = sys.argv[1] if len(sys.argv) > 1 else None
    standin = Standin(tls_dir)
    info = dict(standin.ports)
    if standin.ca is not None:
        info["ca"] = standin.ca.cert
    print(json.dumps(info), flush=True)
    # Serve until the parent closes our standard input (or dies).
    sys.stdin.read()
    standin.close()


if __name__ == "__main__":
    main()
