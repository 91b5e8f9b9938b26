"""The real program's command-line sign-out against a sign-in service whose
logout reply stalls after its headers: the reply's body is never read, so the
sign-out ends at once instead of at the client's timeout."""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import keyring  # noqa: E402

LOGOUT = "/api/auth/logout"
# Far past the sign-in client's own 8 s limit, so only a client that stops
# reading shows an early end.
STALL = 30


class SignoutCliTest(harness.E2ETestCase):
    def test_sign_out_does_not_wait_for_a_stalled_logout_body(self):
        base = tempfile.mkdtemp(prefix="scenario-", dir=self.rundir)
        ring = keyring.Keyring(os.path.join(base, "keyring"))
        self.addCleanup(ring.stop)
        ring.start()
        store = os.path.join(base, "store")
        os.makedirs(store)
        ring.store(keyring.record_json("u-1", "refresh-stalled-logout-0123456789"))
        self.platform.add_secret("refresh-stalled-logout-0123456789")
        self.platform.route("POST", self.cfg.app_host, LOGOUT,
                            lambda _req: harness.Response(200, b"x" * 64, stall_after_headers=STALL))

        started = time.monotonic()
        prog = self.start_program("--zorvi-signout", env={
            **ring.env(), "ZORVI_SIGNIN_DIR": store, "ZORVI_SHARED_SIGNIN": None})
        code = prog.wait_exit(STALL)
        seconds = time.monotonic() - started
        print(f"sign-out against a stalled logout reply: {seconds:.2f} s", file=sys.stderr)

        self.assertEqual(code, 0, prog.stderr_tail())
        self.assertEqual(prog.stdout(), "shared sign-in: signed out (record removed)\n")
        self.assertIsNone(ring.record())
        self.assertEqual(len(self.platform.requests(host=self.cfg.app_host, path=LOGOUT)), 1)
        # The client's own limit is 8 s; the stalled body must not be waited for.
        self.assertLess(seconds, 6, "the sign-out waited for a body it does not read")


if __name__ == "__main__":
    harness.main()
