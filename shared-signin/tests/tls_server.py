#!/usr/bin/env python3
"""A small local HTTPS server that plays the platform's sign-in service.

Makes a throw-away CA and a server certificate for "signin.test" with openssl
at every start (in --dir), listens on 127.0.0.1 at a free port, prints
"PORT <n>" on standard output, and logs every request as one JSON line in
--log before answering it. What it answers is chosen by the request path:

  /r/<status>/<body>/...        reply <status> with the named body below
  /hang/...                     read the request, never answer
  /stall/<status>/...           send <status> and headers, 1 byte of the body, then stall
  /headers/<status>/...         send <status> and headers announcing a body, then stall
                                without sending any of it
  /big/<size>/...               reply 200 with a ticket body padded to exactly <size> bytes
  /info/<status>/<body>/...     an informational 103 reply first, then as /r/
  /slow/<hdr_ms>/<body_ms>/...  wait hdr_ms, send 200 headers and half the
                                body, wait body_ms, send the rest

It exits by itself when its parent goes away or after --lifetime seconds.
"""
import argparse
import json
import os
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BODIES = {
    "ticket16": '{"ticket":"0123456789abcdef"}',
    "ticket15": '{"ticket":"0123456789abcde"}',
    "ticketnum": '{"ticket":1234567890123456789}',
    "noticket": '{"other":"0123456789abcdef"}',
    "empty": "",
    "html": "<html><body>not json</body></html>",
    "json": '{"ok":true}',
    "session": '{"user":{"id":"user-1","name":"x"},"token":"access-2","refreshToken":"refresh-token-0002","more":[1]}',
    "session_numid": '{"user":{"id":42},"token":"a","refreshToken":"refresh-token-0002"}',
    "session_emptyid": '{"user":{"id":""},"token":"a","refreshToken":"refresh-token-0002"}',
    "session_emptyrt": '{"user":{"id":"user-1"},"token":"","refreshToken":""}',
    "session_notoken": '{"user":{"id":"user-1"},"refreshToken":"refresh-token-0002"}',
    "session_userstr": '{"user":"user-1","token":"a","refreshToken":"refresh-token-0002"}',
    "session_shortrt": '{"user":{"id":"user-1"},"token":"a","refreshToken":"short"}',
    "renewed": '{"token":"access-3","refreshToken":"refresh-token-0003"}',
    "renewed_notoken": '{"refreshToken":"refresh-token-0003"}',
    "renewed_numrt": '{"token":"access-3","refreshToken":5}',
}

STALL_SECONDS = 20
log_lock = threading.Lock()


def make_certificates(d):
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=d,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=zorvi signin test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=signin.test")
    with open(os.path.join(d, "server.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=DNS:signin.test\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_path = None

    def log_message(self, fmt, *args):  # quiet
        pass

    def do_GET(self):
        self.do_POST()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body,
        }
        with log_lock, open(self.log_path, "a") as f:
            f.write(json.dumps(entry) + "\n")
        parts = self.path.split("?")[0].strip("/").split("/")
        try:
            self.route(parts)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True

    def reply(self, status, body):
        self.reply_bytes(status, body.encode())

    def reply_bytes(self, status, data):
        self.send_response(status)
        if status != 204:
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if status != 204:
            self.wfile.write(data)
        self.wfile.flush()

    def route(self, parts):
        kind = parts[0] if parts else ""
        if kind == "r":
            self.reply(int(parts[1]), BODIES[parts[2]])
        elif kind == "info":
            self.send_response_only(103)
            self.send_header("Link", "</style.css>; rel=preload")
            self.end_headers()
            self.reply(int(parts[1]), BODIES[parts[2]])
        elif kind == "hang":
            time.sleep(STALL_SECONDS)
            self.close_connection = True
        elif kind == "stall":
            self.send_response(int(parts[1]))
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"{")
            self.wfile.flush()
            time.sleep(STALL_SECONDS)
            self.close_connection = True
        elif kind == "headers":
            self.send_response(int(parts[1]))
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.flush()
            time.sleep(STALL_SECONDS)
            self.close_connection = True
        elif kind == "big":
            head, tail = '{"ticket":"0123456789abcdef","pad":"', '"}'
            size = int(parts[1])
            data = (head + "x" * (size - len(head) - len(tail)) + tail).encode()
            self.reply_bytes(200, data)
        elif kind == "slow":
            header_ms, body_ms = int(parts[1]), int(parts[2])
            data = BODIES["ticket16"].encode()
            time.sleep(header_ms / 1000)
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            half = len(data) // 2
            self.wfile.write(data[:half])
            self.wfile.flush()
            time.sleep(body_ms / 1000)
            self.wfile.write(data[half:])
            self.wfile.flush()
        else:
            self.reply(404, '{"error":"no route"}')


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, addr, handler, context):
        super().__init__(addr, handler)
        self.context = context

    def get_request(self):
        sock, addr = self.socket.accept()
        # The handshake runs in the handler's thread, on its first read.
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr

    def handle_error(self, request, client_address):  # clients that hang up are normal here
        pass


def watch_parent(parent, lifetime):
    deadline = time.monotonic() + lifetime
    while os.getppid() == parent and time.monotonic() < deadline:
        time.sleep(0.25)
    os._exit(0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--lifetime", type=float, default=120)
    args = ap.parse_args()
    make_certificates(args.dir)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(args.dir, "server.pem"), os.path.join(args.dir, "server.key"))
    Handler.log_path = args.log
    open(args.log, "w").close()
    server = TlsServer(("127.0.0.1", 0), Handler, ctx)
    threading.Thread(target=watch_parent, args=(os.getppid(), args.lifetime), daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
