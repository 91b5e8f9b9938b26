#!/usr/bin/env python3
""" the command-line sign-in options, on a real process.

Run inside a private session (run_with_keyring.sh, or run_without_keyring.sh
for the NoKeyring cases):

  cli_test.py --binary PATH --tls-server tls_server.py [--probe] TestClass.test_name

--probe: the binary is a probe, a stand-in entry around the options that a
program builds for its tests; it exits 3 when no option is recognised and can
be aimed at the local TLS server. Without it the
binary is the real program, and only the cases that never reach the network
and never open a window run (class CliAnyBinary).
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

OPTS = None
SERVICE = ["service", "ir.zorvi.desktop.signin", "username", "shared", "target", "default"]
TOKEN = "refresh-token-0001"


def valid_record(user="user-1"):
    return json.dumps({"v": 1, "user_id": user, "refresh_token": TOKEN, "updated_at": 1700000000000},
                      separators=(",", ":"))


def store_record(text, application="other-client"):
    # Written by secret-tool, as another program of the family might write it.
    subprocess.run(["secret-tool", "store", "--label=other", *SERVICE, "application", application],
                   input=text.encode(), check=True)


def stored_record():
    r = subprocess.run(["secret-tool", "lookup", *SERVICE], capture_output=True)
    return r.stdout.decode() if r.returncode == 0 else None


class Base(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.store = os.path.join(self.tmp.name, "store")
        self.env = dict(os.environ, ZORVI_SIGNIN_DIR=self.store)
        for k in ("SIGNIN_TEST_API_BASE", "SIGNIN_TEST_CA_FILE", "SIGNIN_TEST_RESOLVE", "ZORVI_SHARED_SIGNIN"):
            self.env.pop(k, None)
        self.server = None

    def tearDown(self):
        if self.server:
            self.server.terminate()
            self.server.wait()
        self.tmp.cleanup()

    def run_binary(self, *args, argv0=None):
        argv = [argv0 or OPTS.binary, *args]
        start = time.monotonic()
        r = subprocess.run(argv, executable=OPTS.binary, env=self.env, capture_output=True, timeout=60)
        r.seconds = time.monotonic() - start
        r.out = r.stdout.decode()
        r.err = r.stderr.decode()
        return r

    def start_server(self, route="/r/200/json"):
        d = os.path.join(self.tmp.name, "tls")
        os.mkdir(d)
        self.log = os.path.join(d, "requests.jsonl")
        self.server = subprocess.Popen([sys.executable, OPTS.tls_server, "--dir", d, "--log", self.log],
                                       stdout=subprocess.PIPE)
        line = self.server.stdout.readline().decode()
        port = int(line.split()[1])
        self.env["SIGNIN_TEST_API_BASE"] = "https://signin.test:%d%s" % (port, route)
        self.env["SIGNIN_TEST_CA_FILE"] = os.path.join(d, "ca.pem")
        self.env["SIGNIN_TEST_RESOLVE"] = "signin.test:%d:127.0.0.1" % port

    def requests(self):
        with open(self.log) as f:
            return [json.loads(l) for l in f if l.strip()]

    def marker(self):
        try:
            with open(os.path.join(self.store, "signed-out-at")) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def hold_lock(self):
        os.makedirs(self.store, exist_ok=True)
        with open(os.path.join(self.store, "device.lock"), "w") as f:
            f.write("1\n")


class CliAnyBinary(Base):
    """Cases that hold for the real program as well: no network, no window."""

    def test_state_signed_out(self):
        r = self.run_binary("--zorvi-signin-state")
        self.assertEqual((r.returncode, r.out), (0, "shared sign-in: signed out\n"))
        self.assertNotIn("shared sign-in", r.err)

    def test_state_signed_in(self):
        store_record(valid_record())
        r = self.run_binary("--zorvi-signin-state")
        self.assertEqual((r.returncode, r.out), (0, "shared sign-in: signed in\n"))

    def test_state_invalid_record_is_signed_out(self):
        store_record(valid_record().replace('"v":1', '"v":2'))
        r = self.run_binary("--zorvi-signin-state")
        self.assertEqual((r.returncode, r.out), (0, "shared sign-in: signed out\n"))

    def test_both_options_in_either_order_query_only(self):
        store_record(valid_record())
        for args in (["--zorvi-signout", "--zorvi-signin-state"], ["--zorvi-signin-state", "--zorvi-signout"]):
            r = self.run_binary(*args)
            self.assertEqual((r.returncode, r.out), (0, "shared sign-in: signed in\n"), args)
        self.assertIsNotNone(stored_record())  # nothing signed out
        self.assertIsNone(self.marker())

    def test_signout_without_record(self):
        r = self.run_binary("--zorvi-signout")
        self.assertEqual((r.returncode, r.out, r.err.count("shared sign-in")),
                         (0, "shared sign-in: signed out (no record)\n", 0))
        self.assertRegex(self.marker(), r"^[0-9]+\n$")
        self.assertFalse(os.path.exists(os.path.join(self.store, "device.lock")))

    def test_signout_with_invalid_record_removes_it(self):
        store_record("null")
        r = self.run_binary("--zorvi-signout")
        self.assertEqual((r.returncode, r.out), (0, "shared sign-in: signed out (no record)\n"))
        self.assertIsNone(stored_record())

    def test_signout_while_lock_held_is_busy(self):
        store_record(valid_record())
        self.hold_lock()
        r = self.run_binary("--zorvi-signout")
        self.assertEqual((r.returncode, r.out), (2, ""))
        self.assertIn("shared sign-in: sign-out failed (busy)\n", r.err)
        self.assertGreaterEqual(r.seconds, 2.9)  # the 3 s wait
        self.assertLess(r.seconds, 10)
        self.assertIsNotNone(stored_record())
        self.assertIsNone(self.marker())

    def test_option_after_a_deep_link_still_acts(self):
        r = self.run_binary("https://app.zorvi.ir/app/wendle?x=1", "--zorvi-signin-state")
        self.assertEqual((r.returncode, r.out), (0, "shared sign-in: signed out\n"))

    def test_feature_switch_is_not_consulted(self):
        self.env["ZORVI_SHARED_SIGNIN"] = "0"
        store_record(valid_record())
        r = self.run_binary("--zorvi-signin-state")
        self.assertEqual((r.returncode, r.out), (0, "shared sign-in: signed in\n"))
        store_record("null")
        r = self.run_binary("--zorvi-signout")
        self.assertEqual((r.returncode, r.out), (0, "shared sign-in: signed out (no record)\n"))


class CliProbe(Base):
    """Cases that need the stand-in: the local service, or "no option"."""

    def test_signout_with_record_tells_the_service(self):
        self.start_server()
        store_record(valid_record())
        r = self.run_binary("--zorvi-signout")
        self.assertEqual((r.returncode, r.out), (0, "shared sign-in: signed out (record removed)\n"))
        self.assertIsNone(stored_record())
        reqs = self.requests()
        self.assertEqual(len(reqs), 1)
        self.assertEqual(reqs[0]["path"], "/r/200/json/api/auth/logout")
        self.assertEqual(reqs[0]["body"], '{"everywhere":true,"refreshToken":"%s"}' % TOKEN)
        self.assertEqual(reqs[0]["headers"]["user-agent"], "ZorviDesktop-Signin/0.1.0")
        self.assertRegex(self.marker(), r"^[0-9]+\n$")

    def test_signout_when_logout_reply_stalls_after_headers(self):
        # The reply announces a body and never sends it; its body is not read,
        # so the sign-out does not wait for it.
        self.start_server("/headers/200")
        store_record(valid_record())
        r = self.run_binary("--zorvi-signout")
        self.assertEqual((r.returncode, r.out), (0, "shared sign-in: signed out (record removed)\n"))
        self.assertLess(r.seconds, 3)
        self.assertIsNone(stored_record())
        self.assertEqual([q["path"] for q in self.requests()], ["/headers/200/api/auth/logout"])
        self.assertRegex(self.marker(), r"^[0-9]+\n$")

    def test_signout_with_record_and_service_down(self):
        store_record(valid_record())  # the probe's default service: a closed loopback port
        r = self.run_binary("--zorvi-signout")
        self.assertEqual((r.returncode, r.out), (0, "shared sign-in: signed out (record removed)\n"))
        self.assertIsNone(stored_record())

    def test_other_spellings_are_not_options(self):
        store_record(valid_record())
        for arg in ("--ZORVI-SIGNOUT", "--zorvi-signout=1", "--zorvi-signin-state=yes", "--Zorvi-Signin-State",
                    "--zorvi-signout ", "-zorvi-signout", "--zorvi-signin"):
            r = self.run_binary(arg)
            self.assertEqual((r.returncode, r.out), (3, "probe: no sign-in option\n"), arg)
        r = self.run_binary()
        self.assertEqual(r.returncode, 3)
        self.assertIsNotNone(stored_record())
        self.assertIsNone(self.marker())

    def test_program_name_is_searched_too(self):
        r = self.run_binary(argv0="--zorvi-signin-state")
        self.assertEqual((r.returncode, r.out), (0, "shared sign-in: signed out\n"))


class CliNoKeyring(Base):
    """Run on a bus without a Secret Service."""

    def test_state_is_signed_out(self):
        r = self.run_binary("--zorvi-signin-state")
        self.assertEqual((r.returncode, r.out), (0, "shared sign-in: signed out\n"))

    def test_signout_is_no_vault(self):
        r = self.run_binary("--zorvi-signout")
        self.assertEqual((r.returncode, r.out), (2, ""))
        self.assertIn("shared sign-in: sign-out failed (no-vault)\n", r.err)
        self.assertFalse(os.path.exists(os.path.join(self.store, "device.lock")))
        self.assertIsNone(self.marker())


def main():
    global OPTS
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--tls-server", required=True)
    ap.add_argument("tests", nargs="*")
    OPTS, _ = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *OPTS.tests])


if __name__ == "__main__":
    main()
