"""Start-up hand-off: a valid shared record opens the start address signed in
through a one-time ticket; every failure starts on the page's own sign-in."""

import os
import secrets
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import keyring  # noqa: E402

REFRESH = "/api/auth/refresh"
TICKET = "/api/sso/ticket"
SESSION = "/api/sso/session"
START_LINE = "[zorvi-signin] start:"
HANDOFF_LINE = "[zorvi-signin] start: shared session \u2192 ticket hand-off"


def header(req, name):
    return next((v for k, v in req.headers.items() if k.lower() == name.lower()), None)


def encoded(text):
    # Letters, digits and -._~ stay; every other byte becomes %XX.
    return urllib.parse.quote(text, safe="")


class HandoffTest(harness.E2ETestCase):
    def scenario(self):
        """A fresh keyring and store directory (each program run has its own HOME)."""
        base = tempfile.mkdtemp(prefix="scenario-", dir=self.rundir)
        ring = keyring.Keyring(os.path.join(base, "keyring"))
        self.addCleanup(ring.stop)
        store = os.path.join(base, "store")
        os.makedirs(store)
        return ring.start(), store

    def secret(self, prefix):
        """A token or ticket. Only its random part is secret, so a failure
        message still tells which one it was ("refresh-old-<redacted>")."""
        part = secrets.token_urlsafe(24)
        self.platform.add_secret(part)
        self.secret_parts.append(part)
        return f"{prefix}-{part}"

    def setUp(self):
        super().setUp()
        self.secret_parts = []

    def start(self, ring, store, *args):
        return self.start_program(*args, env={**ring.env(), "ZORVI_SIGNIN_DIR": store,
                                              "ZORVI_SHARED_SIGNIN": None})

    def api_calls(self):
        return [r for r in self.platform.requests() if r.path.startswith("/api/")]

    def assert_quiet_about(self, prog, *texts):
        out = prog.stderr() + prog.stdout()
        for text in texts:
            self.assertNotIn(text, out, "a secret reached the program's output")

    def test_a_valid_record_opens_the_start_address_through_a_ticket(self):
        app = self.cfg.app_host
        start_url = f"https://{app}/app/wendle/room?id=7"
        next_path = "/app/wendle/room?id=7"
        old_refresh, new_refresh = self.secret("refresh-old"), self.secret("refresh-new")
        access, ticket = self.secret("access"), self.secret("ticket")
        ring, store = self.scenario()
        ring.store(keyring.record_json("user-7", old_refresh))

        self.platform.route("POST", app, REFRESH, lambda req: harness.Response(
            200, {"token": access, "refreshToken": new_refresh, "user": {"id": "user-7"}}))
        self.platform.route("POST", app, TICKET, lambda req: harness.Response(200, {"ticket": ticket}))
        # The service signs the page in and sends it on to "next".
        self.platform.route("GET", app, SESSION, lambda req: harness.Response(
            302, headers={"Location": req.params["next"][0]}))
        self.platform.serve(app, "/app/wendle/room", file="app/signin/landing.html",
                            vars={"SET_COOKIE": False})

        prog = self.start(ring, store, start_url)
        landing = self.wait_report("landing", prog=prog)

        calls = self.api_calls()
        self.assertEqual([(r.method, r.path) for r in calls],
                         [("POST", REFRESH), ("POST", TICKET), ("GET", SESSION)])
        refresh, ticket_req, session = calls
        self.assertEqual(refresh.json(), {"refreshToken": old_refresh})
        self.assertIsNone(header(refresh, "Authorization"))
        self.assertEqual(header(ticket_req, "Authorization"), "Bearer " + access)
        self.assertEqual(ticket_req.json(), {"panel": "rimo-desktop"})
        # The window's first page is the hand-off address itself.
        first_page = next(r for r in self.platform.requests() if r.method == "GET")
        self.assertEqual(first_page.path, SESSION)
        self.assertEqual(session.query, f"ticket={encoded(ticket)}&next={encoded(next_path)}")

        # The page global keeps the start address, not the hand-off address.
        self.assertEqual((landing["href"], landing["panelUrl"]), (start_url, start_url))

        record = ring.record()
        self.assertEqual((record["v"], record["user_id"], record["refresh_token"]),
                         (1, "user-7", new_refresh))
        self.assertGreater(record["updated_at"], 1700000000000)
        self.assertFalse(os.path.exists(os.path.join(store, "device.lock")))

        err = prog.stderr()
        self.assertEqual([l for l in err.splitlines() if l.startswith(START_LINE)], [HANDOFF_LINE])
        self.assertNotIn(SESSION, err)
        self.assert_quiet_about(prog, old_refresh, new_refresh, access, ticket)

    def test_every_failure_starts_on_the_start_address_with_its_reason(self):
        app = self.cfg.app_host
        # Each row's platform starts clean, so its secrets are registered again.
        old_refresh, new_refresh = self.secret("refresh-old"), self.secret("refresh-new")
        access, ticket = self.secret("access"), self.secret("ticket")

        def status(code):
            return lambda req: harness.Response(code, {"error": "nope"})

        def renewed(req):
            return harness.Response(200, {"token": access, "refreshToken": new_refresh})

        def ticket_ok(req):
            return harness.Response(200, {"ticket": ticket})

        def ticket_too_late(req):
            # Far beyond the client's 8 s limit: the answer would only meet a
            # closed connection; the server thread ends with the test process.
            time.sleep(120)
            return ticket_ok(req)

        # (case, record stored, lock held by another process, refresh route,
        #  ticket route, reason word, refresh token stored afterwards, calls seen)
        cases = [
            ("no record", False, False, renewed, ticket_ok, "no-record", None, []),
            ("refresh refused", True, False, status(401), ticket_ok, "refused", None, [REFRESH]),
            ("refresh fails", True, False, status(500), ticket_ok, "offline", old_refresh, [REFRESH]),
            ("ticket times out", True, False, renewed, ticket_too_late, "offline", new_refresh,
             [REFRESH, TICKET]),
            ("ticket refused", True, False, renewed, status(403), "refused", None, [REFRESH, TICKET]),
            ("lock held", True, True, renewed, ticket_ok, "busy", old_refresh, []),
        ]
        for case, stored, locked, refresh_route, ticket_route, word, refresh_after, seen in cases:
            with self.table_case(case=case):
                for part in self.secret_parts:
                    self.platform.add_secret(part)
                ring, store = self.scenario()
                if stored:
                    ring.store(keyring.record_json("user-7", old_refresh))
                lock = os.path.join(store, "device.lock")
                if locked:
                    with open(lock, "w") as f:
                        f.write("1\n")
                self.platform.route("POST", app, REFRESH, refresh_route)
                self.platform.route("POST", app, TICKET, ticket_route)
                self.platform.serve(app, harness.PANEL_PATH, file="app/signin/landing.html",
                                    vars={"SET_COOKIE": False})

                started = time.monotonic()
                prog = self.start(ring, store)
                landing = self.wait_report("landing", prog=prog)
                waited = time.monotonic() - started

                self.assertEqual((landing["href"], landing["panelUrl"]),
                                 (self.cfg.panel_url, self.cfg.panel_url))
                self.assertEqual([r.path for r in self.api_calls()], seen)
                record = ring.record()
                self.assertEqual(record and record["refresh_token"], refresh_after)
                lines = [l for l in prog.stderr().splitlines() if l.startswith(START_LINE)]
                self.assertEqual(lines, [f"[zorvi-signin] start: own sign-in ({word})"])
                self.assertEqual(os.path.exists(lock), locked)
                if locked:
                    self.assertGreater(waited, 2.5, "gave up without waiting for the lock")
                self.assert_quiet_about(prog, old_refresh, new_refresh, access, ticket)

    def test_a_renewed_record_that_cannot_be_stored_asks_for_no_ticket(self):
        app = self.cfg.app_host
        old_refresh, new_refresh = self.secret("refresh-old"), self.secret("refresh-new")
        access, ticket = self.secret("access"), self.secret("ticket")
        ring, store = self.scenario()
        ring.store(keyring.record_json("user-7", old_refresh))
        # The keyring still reads, but every write is refused from here on.
        ring.refuse("org.freedesktop.Secret.Item.SetSecret", "org.freedesktop.Secret.Collection.CreateItem")
        self.platform.route("POST", app, REFRESH, lambda req: harness.Response(
            200, {"token": access, "refreshToken": new_refresh}))
        self.platform.route("POST", app, TICKET, lambda req: harness.Response(200, {"ticket": ticket}))
        # Were the hand-off to go on, it would still land on the panel.
        self.platform.route("GET", app, SESSION, lambda req: harness.Response(
            302, headers={"Location": req.params["next"][0]}))
        self.platform.serve(app, harness.PANEL_PATH, file="app/signin/landing.html",
                            vars={"SET_COOKIE": False})

        prog = self.start(ring, store)
        landing = self.wait_report("landing", prog=prog)

        self.assertEqual([r.path for r in self.api_calls()], [REFRESH])
        self.assertEqual((landing["href"], landing["panelUrl"]), (self.cfg.panel_url, self.cfg.panel_url))
        self.assertEqual(ring.record()["refresh_token"], old_refresh)
        lines = [l for l in prog.stderr().splitlines() if l.startswith(START_LINE)]
        self.assertEqual(lines, ["[zorvi-signin] start: own sign-in (no-vault)"])
        self.assertFalse(os.path.exists(os.path.join(store, "device.lock")))
        self.assert_quiet_about(prog, old_refresh, new_refresh, access, ticket)


if __name__ == "__main__":
    harness.main()
