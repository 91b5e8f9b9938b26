"""The fake Zorvi platform: one HTTPS server (and its plain-HTTP twin) for all hosts.

Requests are routed by Host header. A test registers routes of its own with
`serve` (a page or fixed body) or `route` (a Python handler); everything else
comes from tests/e2e/pages/<role>/, where the role is "app", "second",
"domain", "deep" or "foreign" (see Config.hosts), so the pages do not depend
on the host names a build was configured with. Pages send results with
POST /__report {"name": ..., "data": ...}; /__e2e.js is the page helper.
"""

import dataclasses
import http.server
import json
import os
import select
import shutil
import ssl
import threading
import time
import typing
import urllib.parse

PAGES_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "pages")

_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".json": "application/json",
    ".css": "text/css",
    ".txt": "text/plain; charset=utf-8",
    ".png": "image/png",
}
_TEMPLATED = {".html", ".js"}


@dataclasses.dataclass
class Request:
    scheme: str
    method: str
    host: str
    path: str
    query: str
    headers: dict[str, str]
    body: bytes
    time: float

    @property
    def params(self) -> dict[str, list[str]]:
        return urllib.parse.parse_qs(self.query, keep_blank_values=True)

    def json(self) -> typing.Any:
        return json.loads(self.body.decode("utf-8"))

    @property
    def target(self) -> str:
        return self.path + ("?" + self.query if self.query else "")


@dataclasses.dataclass
class Response:
    status: int = 200
    body: bytes | str | dict | list | None = b""
    headers: dict[str, str] = dataclasses.field(default_factory=dict)
    content_type: str | None = None
    # Seconds to hold the connection after the headers, sending none of the
    # announced body (a reply that stalls); the body is never sent.
    stall_after_headers: float = 0.0

    def encode(self) -> tuple[bytes, str]:
        body = self.body
        ctype = self.content_type
        if isinstance(body, (dict, list)):
            body, ctype = json.dumps(body).encode(), ctype or "application/json"
        elif isinstance(body, str):
            body, ctype = body.encode("utf-8"), ctype or "text/plain; charset=utf-8"
        elif body is None:
            body = b""
        return body, ctype or "application/octet-stream"

    @staticmethod
    def length(body: bytes | os.PathLike) -> int:
        return os.path.getsize(body) if isinstance(body, os.PathLike) else len(body)


@dataclasses.dataclass
class Report:
    name: str
    data: typing.Any
    host: str
    time: float


Handler = typing.Callable[[Request], Response]


def js_value(value: typing.Any) -> str:
    """JSON for embedding in a page's script: '<' escaped so '</script>' cannot end it."""
    return json.dumps(value).replace("<", "\\u003c").replace("\u2028", "\\u2028").replace(
        "\u2029", "\\u2029")


class FakePlatform:
    def __init__(self, cfg, tls, log_path: str):
        self.cfg = cfg
        self._tls = tls
        self._roles = {host: role for role, host in cfg.hosts().items()}
        self._lock = threading.Condition()
        self._routes: dict[tuple[str, str, str], Handler] = {}
        self._requests: list[Request] = []
        self._reports: list[Report] = []
        self._secrets: set[str] = set()
        self._log_path = log_path
        self._log = open(log_path, "a", buffering=1, encoding="utf-8")
        self._servers: list[http.server.ThreadingHTTPServer] = []

    # -- lifecycle -----------------------------------------------------------
    def start(self, https_port: int = 443, http_port: int | None = 80) -> None:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(self._tls.server_cert, self._tls.server_key)
        ctx.set_alpn_protocols(["http/1.1"])
        self._servers.append(_Server(("127.0.0.1", https_port), self, ctx))
        if http_port:
            self._servers.append(_Server(("127.0.0.1", http_port), self, None))
        for s in self._servers:
            threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2},
                             daemon=True).start()

    def stop(self) -> None:
        for s in self._servers:
            s.shutdown()
            s.server_close()
        self._servers.clear()
        self._log.close()

    def reset(self) -> None:
        """Forgets routes, requests, reports and secrets: a clean platform per test."""
        with self._lock:
            self._routes.clear()
            self._requests.clear()
            self._reports.clear()
            self._secrets.clear()
        self.log("---- reset ----")

    # -- routes --------------------------------------------------------------
    def route(self, method: str, host: str, path: str, handler: Handler) -> None:
        """Registers a handler; host "*" matches every host."""
        with self._lock:
            self._routes[(method.upper(), host.lower(), path)] = handler

    def serve(self, host: str, path: str, *, file: str | None = None,
              body: bytes | str | os.PathLike | None = None, vars: dict | None = None,
              content_type: str | None = None, status: int = 200,
              headers: dict[str, str] | None = None) -> None:
        """Answers GET `path` on `host` with a page file (relative to pages/) or a body.

        In .html and .js files, {{NAME}} is replaced by js_value(vars[NAME]).
        A body given as a path (pathlib.Path) is streamed from that file as it
        stands at each request, so large files need not sit in memory.
        """
        if (file is None) == (body is None):
            raise ValueError("serve() takes exactly one of file= and body=")

        def handler(_req: Request) -> Response:
            if file is not None:
                data, ctype = self._read_page(os.path.join(PAGES_DIR, file), vars)
            else:
                data = body.encode() if isinstance(body, str) else body
                ctype = content_type or "text/html; charset=utf-8"
            return Response(status, data, dict(headers or {}), content_type or ctype)

        self.route("GET", host, path, handler)

    def add_secret(self, text: str) -> None:
        """Text that never goes into a log or a failure message."""
        with self._lock:
            self._secrets.add(text)

    def redact(self, text: str) -> str:
        with self._lock:
            secrets = sorted(self._secrets, key=len, reverse=True)
        for s in secrets:
            if s:
                text = text.replace(s, "<redacted>")
        return text

    # -- what the platform saw ------------------------------------------------
    def requests(self, host: str | None = None, path: str | None = None,
                 method: str | None = None) -> list[Request]:
        with self._lock:
            return [r for r in self._requests
                    if (host is None or r.host == host.lower())
                    and (path is None or r.path == path)
                    and (method is None or r.method == method.upper())]

    def reports(self, name: str | None = None) -> list[Report]:
        with self._lock:
            return [r for r in self._reports if name is None or r.name == name]

    def wait_for(self, predicate: typing.Callable[[], typing.Any], timeout: float,
                 alive: typing.Callable[[], str | None] | None = None) -> typing.Any:
        """Waits until predicate() is truthy and returns it; None on timeout.

        `alive` returns a reason text when waiting is pointless (the program
        died); that raises at once instead of waiting for the timeout.
        """
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                value = predicate()
                if value:
                    return value
                if alive is not None:
                    reason = alive()
                    if reason:
                        raise AssertionError(reason)
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._lock.wait(min(left, 0.2))

    def wait_for_report(self, name: str, timeout: float = 20,
                        alive: typing.Callable[[], str | None] | None = None) -> typing.Any:
        """Returns the data of the first report called `name`; raises on timeout."""
        found = self.wait_for(lambda: self._first_report(name), timeout, alive)
        if found is None:
            raise AssertionError(
                f"no report {name!r} within {timeout:g} s\n" + self.summary())
        return found.data

    def _first_report(self, name: str) -> Report | None:
        return next((r for r in self._reports if r.name == name), None)

    def summary(self, limit: int = 40) -> str:
        """The last requests and all reports, for failure messages."""
        with self._lock:
            reqs = self._requests[-limit:]
            reps = list(self._reports)
        lines = ["requests seen (latest last):"]
        lines += [f"  {r.scheme} {r.method} {r.host}{r.target} ({len(r.body)} bytes)"
                  for r in reqs] or ["  (none)"]
        lines.append("reports:")
        lines += [f"  {r.name} from {r.host}: {_short(json.dumps(r.data))}" for r in reps] \
            or ["  (none)"]
        return self.redact("\n".join(lines))

    def log(self, line: str) -> None:
        try:
            self._log.write(self.redact(line) + "\n")
        except ValueError:
            pass  # log closed during teardown

    # -- request handling (server threads) ------------------------------------
    def _handle(self, req: Request) -> Response:
        with self._lock:
            self._requests.append(req)
            self._lock.notify_all()
        body_note = ""
        if req.path == "/__report":
            body_note = " " + _short(req.body.decode("utf-8", "replace"), 2000)
        elif req.body:
            body_note = f" [{len(req.body)} bytes]"
        self.log(f"{time.strftime('%H:%M:%S')} {req.scheme} {req.method} {req.host}"
                 f"{req.target}{body_note}")

        if req.method == "OPTIONS":
            return Response(204, headers=_CORS)
        if req.path == "/__report" and req.method == "POST":
            return self._take_report(req)
        if req.path == "/__e2e.js" and req.method in ("GET", "HEAD"):
            data, ctype = self._read_page(os.path.join(PAGES_DIR, "common", "e2e.js"), None)
            return Response(200, data, content_type=ctype)

        with self._lock:
            handler = (self._routes.get((req.method, req.host, req.path))
                       or self._routes.get((req.method, "*", req.path)))
            if handler is None and req.method == "HEAD":
                handler = (self._routes.get(("GET", req.host, req.path))
                           or self._routes.get(("GET", "*", req.path)))
        if handler is not None:
            try:
                return handler(req)
            except Exception as e:  # a broken test route must show, not hang the page
                self.log(f"route handler failed: {e!r}")
                return Response(500, f"test route failed: {e!r}")
        if req.method in ("GET", "HEAD"):
            return self._static(req)
        return Response(404, "no such route")

    def _take_report(self, req: Request) -> Response:
        try:
            msg = req.json()
            name, data = str(msg["name"]), msg.get("data")
        except (ValueError, KeyError, TypeError) as e:
            self.log(f"bad report body: {e!r}")
            return Response(400, "bad report", headers=_CORS)
        with self._lock:
            self._reports.append(Report(name, data, req.host, time.monotonic()))
            self._lock.notify_all()
        return Response(204, headers=_CORS)

    def _static(self, req: Request) -> Response:
        role = self._roles.get(req.host)
        if role is None:
            return Response(421, "unknown host")
        rel = urllib.parse.unquote(req.path).lstrip("/")
        base = os.path.realpath(os.path.join(PAGES_DIR, role))
        path = os.path.realpath(os.path.join(base, rel))
        if not path.startswith(base + os.sep) or not os.path.isfile(path):
            return Response(404, "not found")
        data, ctype = self._read_page(path, None)
        return Response(200, data, content_type=ctype)

    def _read_page(self, path: str, vars: dict | None) -> tuple[bytes, str]:
        ext = os.path.splitext(path)[1]
        with open(path, "rb") as f:
            data = f.read()
        if ext in _TEMPLATED:
            text = data.decode("utf-8")
            values = {"HOSTS": self.cfg.hosts(), "PANEL_URL": self.cfg.panel_url}
            values.update(vars or {})
            for k, v in values.items():
                text = text.replace("{{" + k + "}}", js_value(v))
            data = text.encode("utf-8")
        return data, _TYPES.get(ext, "text/html; charset=utf-8")


_CORS = {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
    "Access-Control-Allow-Headers": "Content-Type",
}


def _short(text: str, limit: int = 300) -> str:
    return text if len(text) <= limit else text[:limit] + f"... ({len(text)} chars)"


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, addr, platform: FakePlatform, ctx: ssl.SSLContext | None):
        self.platform = platform
        self.ssl_ctx = ctx
        self.scheme = "https" if ctx else "http"
        super().__init__(addr, _RequestHandler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, on the connection's own thread, so a
        # client that stalls in it cannot block the accept loop.
        conn = request
        if self.ssl_ctx is not None:
            try:
                request.settimeout(15)
                conn = self.ssl_ctx.wrap_socket(request, server_side=True)
                conn.settimeout(60)
            except (ssl.SSLError, OSError) as e:
                self.platform.log(f"TLS handshake from {client_address} failed: {e}")
                return
        try:
            self.RequestHandlerClass(conn, client_address, self)
        finally:
            if conn is not request:
                try:
                    conn.close()
                except OSError:
                    pass


class _RequestHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server: _Server

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        self.server.platform.log("http: " + (format % args))

    def _dispatch(self):
        url = urllib.parse.urlsplit(self.path)
        host = (self.headers.get("Host") or "").strip().lower()
        if host.startswith("["):
            host = host.split("]")[0] + "]"
        else:
            host = host.rsplit(":", 1)[0] if ":" in host else host
        body = self._read_body()
        req = Request(self.server.scheme, self.command, host, url.path or "/", url.query,
                      {k: v for k, v in self.headers.items()}, body, time.monotonic())
        resp = self.server.platform._handle(req)
        data, ctype = resp.encode()
        self.send_response(resp.status)
        headers = {"Content-Type": ctype, "Cache-Control": "no-store"}
        headers.update(resp.headers)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(Response.length(data)))
        self.end_headers()
        if self.command == "HEAD":
            return
        if resp.stall_after_headers:
            self.wfile.flush()
            self.close_connection = True
            self._stall(resp.stall_after_headers)
            return
        if isinstance(data, os.PathLike):
            with open(data, "rb") as f:
                shutil.copyfileobj(f, self.wfile, 1 << 20)
        else:
            self.wfile.write(data)

    def _stall(self, seconds: float) -> None:
        """Waits until the client hangs up or `seconds` pass."""
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            readable, _, _ = select.select([self.connection], [], [], min(left, 0.2))
            if readable:
                try:
                    if not self.connection.recv(1):  # the client hung up
                        return
                except (OSError, ValueError):
                    return

    def _read_body(self) -> bytes:
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            chunks = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = _dispatch
