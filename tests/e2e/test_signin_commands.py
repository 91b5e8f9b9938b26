"""The panel page's sign-in commands: state, mint, share, forget and forget_here,
against a real keyring and the fake sign-in service."""

import os
import secrets
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import keyring  # noqa: E402

TICKET = "/api/sso/ticket"
CLIENT_SESSION = "/api/sso/client-session"
REFRESH = "/api/auth/refresh"
LOGOUT = "/api/auth/logout"
PAGE = "/app/wendle/commands"  # a deep link, so forget_here's reload of the panel shows
COOKIE = "zv_session=1"
PREFIX = "[zorvi-signin] "
WATCH_LINE = PREFIX + "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"
CLEARS_LINE = PREFIX + "forget: this app clears its cookies now"


def ok(value):
    return {"kind": "resolved", "value": value, "type": type_of(value)}


def fails(word):
    return {"kind": "rejected", "error": word, "type": "string"}


def type_of(value):
    return {bool: "boolean", str: "string", type(None): "object"}.get(type(value), "object")


def header(req, name):
    return next((v for k, v in req.headers.items() if k.lower() == name.lower()), "")


class Service:
    """The sign-in service's answers, chosen by the access token or ticket sent."""

    def __init__(self, test):
        self.test = test
        self.tickets = {}   # access token -> Response
        self.sessions = {}  # ticket -> Response

    def secret(self, prefix):
        """A token or ticket. Only its random part is secret, so a failure
        message still tells which one it was ("refresh-<redacted>")."""
        part = secrets.token_urlsafe(18)
        self.test.platform.add_secret(part)
        return f"{prefix}-{part}"

    def session_for(self, user):
        """A ticket that redeems to a session of `user`; returns (ticket, refresh token)."""
        ticket, refresh = self.secret("ticket"), self.secret("refresh")
        self.sessions[ticket] = harness.Response(200, {
            "user": {"id": user, "name": "x"}, "token": self.secret("session-access"),
            "refreshToken": refresh})
        return ticket, refresh

    def install(self):
        app = self.test.cfg.app_host
        bearer = "Bearer "

        def ticket(req):
            auth = header(req, "Authorization")
            access = auth[len(bearer):] if auth.startswith(bearer) else None
            return self.tickets.get(access) or harness.Response(401, {"error": "unknown token"})

        def client_session(req):
            return self.sessions.get(req.json().get("ticket")) or harness.Response(401, {})

        platform = self.test.platform
        platform.route("POST", app, TICKET, ticket)
        platform.route("POST", app, CLIENT_SESSION, client_session)
        platform.route("POST", app, LOGOUT, lambda req: harness.Response(200, {"ok": True}))
        # A stored record makes the start-up try a renewal; it fails, and the
        # page starts on its own sign-in with the record kept.
        platform.route("POST", app, REFRESH, lambda req: harness.Response(503, {}))


class SigninCommandsTest(harness.E2ETestCase):
    def setUp(self):
        super().setUp()
        base = tempfile.mkdtemp(prefix="scenario-", dir=self.rundir)
        self.ring = keyring.Keyring(os.path.join(base, "keyring"))
        self.addCleanup(self.ring.stop)
        self.ring.start()
        self.store = os.path.join(base, "store")
        os.makedirs(self.store)
        self.service = Service(self)
        self.service.install()
        self.platform.serve(self.cfg.app_host, harness.PANEL_PATH, file="app/signin/landing.html",
                            vars={"SET_COOKIE": False})

    def store_record(self, user="user-0"):
        refresh = self.service.secret("stored-refresh")
        text = keyring.record_json(user, refresh)
        self.ring.store(text)
        return text, refresh

    def run_calls(self, calls, *, switch=None, report="calls", path=PAGE, ring=None):
        """Starts the program on a page that runs `calls` and returns (program, report).
        `ring`: another session bus than the scenario's keyring."""
        self.platform.serve(self.cfg.app_host, path, file="app/signin/commands.html",
                            vars={"CALLS": calls, "SET_COOKIE": True, "REPORT": report})
        prog = self.start_program(f"https://{self.cfg.app_host}{path}",
                                  env={**(ring or self.ring).env(), "ZORVI_SIGNIN_DIR": self.store,
                                       "ZORVI_SHARED_SIGNIN": switch})
        data = self.wait_report(report, timeout=40, prog=prog)
        self.assertEqual(data["cookie"], COOKIE)
        return prog, data

    def signin_lines(self, prog):
        """The commands' sign-in log lines (the start-up's own line left out)."""
        return [l[len(PREFIX):] for l in prog.stderr().splitlines()
                if l.startswith(PREFIX) and not l.startswith(PREFIX + "start:")]

    def bodies(self, path):
        return [r.json() for r in self.platform.requests(path=path, method="POST")]

    def assert_results(self, data, calls, expected):
        for i, ((cmd, _), want, got) in enumerate(zip(calls, expected, data["results"], strict=True)):
            with self.subTest(call=i, cmd=cmd):  # the arguments may be secrets
                if isinstance(want, str):  # a prefix of the shell's own argument error
                    self.assertEqual(got["kind"], "rejected", got)
                    self.assertTrue(got["error"].startswith(want), got)
                else:
                    self.assertEqual(got, want)

    def assert_no_secrets(self, prog):
        out = prog.stderr() + prog.stdout()
        self.assertEqual(self.platform.redact(out), out, "a token or ticket reached the output")

    def panel_reload(self, prog):
        """The panel page that forget_here loads: its request and its report."""
        landing = self.wait_report("landing", prog=prog)
        request = self.platform.requests(path=harness.PANEL_PATH, method="GET")[0]
        return request, landing

    def test_mint_and_share_write_the_shared_record(self):
        access = self.service.secret("page-access")
        mint_ticket, _ = self.service.session_for("user-1")
        self.service.tickets[access] = harness.Response(200, {"ticket": mint_ticket})
        share_ticket, share_refresh = self.service.session_for("user-2")

        calls = [["zorvi_signin_state", {}], ["zorvi_signin_mint", {"access": access}],
                 ["zorvi_signin_state", {}], ["zorvi_signin_share", {"ticket": share_ticket}]]
        prog, data = self.run_calls(calls)
        self.assert_results(data, calls, [ok({"signed_in": False}), ok(True),
                                          ok({"signed_in": True}), ok(True)])

        tickets = self.platform.requests(path=TICKET)
        self.assertEqual([header(r, "Authorization") for r in tickets], ["Bearer " + access])
        self.assertEqual(tickets[0].json(), {"panel": "rimo-desktop"})
        self.assertEqual(self.bodies(CLIENT_SESSION), [{"ticket": mint_ticket}, {"ticket": share_ticket}])
        record = self.ring.record()
        self.assertEqual((record["v"], record["user_id"], record["refresh_token"]),
                         (1, "user-2", share_refresh))
        self.assertEqual(self.signin_lines(prog),
                         ["mint: shared record written", "adopt: shared record written"])
        self.assertFalse(os.path.exists(os.path.join(self.store, "device.lock")))
        self.assert_no_secrets(prog)

    def test_failures_answer_their_word_and_keep_the_stored_record(self):
        stored, _ = self.store_record()
        refused, short = self.service.secret("refused-access"), self.service.secret("short-access")
        self.service.tickets[refused] = harness.Response(403, {"error": "forbidden"})
        self.service.tickets[short] = harness.Response(200, {"ticket": "t" * 15})
        down, weak = self.service.secret("down-ticket"), self.service.secret("weak-ticket")
        self.service.sessions[down] = harness.Response(500, {})
        self.service.sessions[weak] = harness.Response(200, {
            "user": {"id": "user-9"}, "token": "x", "refreshToken": "r" * 15})

        # (command, arguments, answer, log line or None)
        cases = [
            ("zorvi_signin_mint", {}, "invalid args `access` for command `zorvi_signin_mint`", None),
            ("zorvi_signin_mint", {"access": " \t\u3000 "}, fails("bad-token"), "mint: bad-token"),
            ("zorvi_signin_share", {"ticket": ""}, fails("bad-ticket"), "adopt: bad-ticket"),
            ("zorvi_signin_mint", {"access": refused}, fails("refused"), "mint: refused"),
            ("zorvi_signin_mint", {"access": short}, fails("bad-reply"), "mint: bad-reply"),
            ("zorvi_signin_share", {"ticket": down}, fails("unavailable"), "adopt: unavailable"),
            ("zorvi_signin_share", {"ticket": weak}, fails("no-vault"), "adopt: no-vault"),
        ]
        calls = [[cmd, args] for cmd, args, _, _ in cases]
        prog, data = self.run_calls(calls)
        self.assert_results(data, calls, [answer for _, _, answer, _ in cases])

        self.assertEqual(self.signin_lines(prog), [line for *_, line in cases if line])
        # The empty token and ticket never reach the service.
        self.assertEqual([header(r, "Authorization") for r in self.platform.requests(path=TICKET)],
                         ["Bearer " + refused, "Bearer " + short])
        self.assertEqual(self.bodies(CLIENT_SESSION), [{"ticket": down}, {"ticket": weak}])
        self.assertEqual(self.ring.lookup(), stored)
        self.assertFalse(os.path.exists(os.path.join(self.store, "device.lock")))
        self.assert_no_secrets(prog)

    def test_a_held_lock_makes_changes_busy_and_leaves_the_page(self):
        stored, _ = self.store_record()
        access = self.service.secret("page-access")
        self.service.tickets[access] = harness.Response(200, {"ticket": self.service.session_for("u")[0]})
        lock = os.path.join(self.store, "device.lock")
        with open(lock, "w") as f:  # another program's fresh lock
            f.write("1\n")

        calls = [["zorvi_signin_mint", {"access": access}], ["zorvi_signin_forget_here", {}]]
        prog, data = self.run_calls(calls)
        self.assert_results(data, calls, [fails("busy"), fails("busy")])
        self.assertEqual(self.signin_lines(prog), ["mint: busy", "forget: busy"])
        # forget_here failed: no clearing, no reload, no marker.
        self.assertEqual(data["cookieAfter"], COOKIE)
        time.sleep(1)
        self.assertEqual(self.platform.requests(path=harness.PANEL_PATH), [])
        self.assertEqual(sorted(os.listdir(self.store)), ["device.lock"])
        self.assertEqual(self.ring.lookup(), stored)
        self.assertEqual([r for r in self.platform.requests() if r.path.startswith("/api/sso")], [])

    def test_forget_signs_out_everywhere_and_forget_here_also_clears_this_app(self):
        _, stored_refresh = self.store_record()
        share_ticket, share_refresh = self.service.session_for("user-2")
        calls = [["zorvi_signin_forget", {}], ["zorvi_signin_forget", {}],
                 ["zorvi_signin_share", {"ticket": share_ticket}], ["zorvi_signin_forget_here", {}]]
        prog, data = self.run_calls(calls)
        self.assert_results(data, calls, [ok(True), ok(False), ok(True), ok(True)])

        request, landing = self.panel_reload(prog)
        self.assertEqual(request.query, harness.PANEL_QUERY)
        self.assertNotIn(COOKIE, header(request, "Cookie"))
        self.assertEqual((landing["href"], landing["cookie"]), (self.cfg.panel_url, ""))

        self.assertEqual(self.bodies(LOGOUT), [{"everywhere": True, "refreshToken": stored_refresh},
                                               {"everywhere": True, "refreshToken": share_refresh}])
        self.assertIsNone(self.ring.lookup())
        with open(os.path.join(self.store, "signed-out-at")) as f:
            self.assertRegex(f.read(), r"^[0-9]{13}\n$")

        # Its own marker is no news to this program's watch.
        time.sleep(3.5)
        self.assertEqual(len(self.platform.requests(path=harness.PANEL_PATH)), 1)
        self.assertEqual(len(self.platform.requests(path=PAGE)), 1)
        self.assertEqual(self.signin_lines(prog), [
            "forget: record removed", "forget: no record", "adopt: shared record written",
            "forget: record removed", CLEARS_LINE[len(PREFIX):]])
        self.assertNotIn(WATCH_LINE, prog.stderr())
        self.assert_no_secrets(prog)

    def test_with_shared_sign_in_off_nothing_is_shared(self):
        stored, _ = self.store_record()
        access = self.service.secret("page-access")
        self.service.tickets[access] = harness.Response(200, {"ticket": self.service.session_for("u")[0]})
        share_ticket, _ = self.service.session_for("user-2")
        calls = [["zorvi_signin_state", {}], ["zorvi_signin_mint", {"access": access}],
                 ["zorvi_signin_share", {"ticket": share_ticket}], ["zorvi_signin_forget", {}],
                 ["zorvi_signin_forget_here", {}]]
        prog, data = self.run_calls(calls, switch="0")
        self.assert_results(data, calls, [ok({"signed_in": False}), ok(False), ok(False), ok(False),
                                          ok(False)])

        # forget_here still clears this app and reloads the panel.
        request, landing = self.panel_reload(prog)
        self.assertNotIn(COOKIE, header(request, "Cookie"))
        self.assertEqual(landing["cookie"], "")

        self.assertEqual([r.path for r in self.platform.requests() if r.path.startswith("/api/")], [])
        self.assertEqual(os.listdir(self.store), [])
        self.assertEqual(self.ring.lookup(), stored)
        self.assertEqual(self.signin_lines(prog), [CLEARS_LINE[len(PREFIX):]])

    def test_without_a_secret_service_nobody_is_signed_in(self):
        bare = keyring.Keyring(os.path.join(self.rundir, "bare-bus"), secret_service=False)
        self.addCleanup(bare.stop)
        bare.start()
        access = self.service.secret("page-access")
        self.service.tickets[access] = harness.Response(200, {"ticket": self.service.session_for("u")[0]})
        calls = [["zorvi_signin_state", {}], ["zorvi_signin_mint", {"access": access}],
                 ["zorvi_signin_state", {}], ["zorvi_signin_forget", {}]]
        prog, data = self.run_calls(calls, ring=bare)
        self.assert_results(data, calls, [ok({"signed_in": False}), fails("no-vault"),
                                          ok({"signed_in": False}), fails("no-vault")])
        self.assertEqual(self.signin_lines(prog), ["mint: no-vault", "forget: no-vault"])
        self.assertIn(PREFIX + "start: own sign-in (no-vault)", prog.stderr().splitlines())
        self.assertEqual(os.listdir(self.store), [])  # no marker, no lock left
        self.assertEqual(self.platform.requests(path=LOGOUT), [])
        self.assert_no_secrets(prog)

    def test_other_windows_may_only_forget(self):
        self.store_record()
        access = self.service.secret("page-access")
        self.service.tickets[access] = harness.Response(200, {"ticket": self.service.session_for("u")[0]})
        share_ticket, _ = self.service.session_for("user-2")
        probe_path = "/app/wendle/probe"
        probe_calls = [["zorvi_signin_state", {}], ["zorvi_signin_mint", {"access": access}],
                       ["zorvi_signin_share", {"ticket": share_ticket}],
                       ["zorvi_signin_forget_here", {}], ["zorvi_signin_forget", {}]]
        self.platform.serve(self.cfg.app_host, probe_path, file="app/signin/commands.html",
                            vars={"CALLS": probe_calls, "SET_COOKIE": False, "REPORT": "probe"})

        # The main page opens a window of its own host under another label.
        open_call = [["zorvi_open_window", {"url": f"https://{self.cfg.app_host}{probe_path}",
                                            "label": "private-probe"}]]
        prog, main = self.run_calls(open_call)
        self.assert_results(main, open_call, [ok(None)])
        probe = self.wait_report("probe", timeout=40, prog=prog)
        self.assert_results(probe, probe_calls, [fails("no")] * 4 + [ok(True)])

        self.assertIsNone(self.ring.lookup())
        self.assertEqual([r.path for r in self.platform.requests() if r.path.startswith("/api/sso")], [])
        self.assertEqual(self.signin_lines(prog), ["forget: record removed"])


if __name__ == "__main__":
    harness.main()
