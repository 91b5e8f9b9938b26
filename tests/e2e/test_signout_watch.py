"""The sign-out watch: a sign-out everywhere made by another program clears this
program's cookies and reloads its start address; old or switched-off markers
change nothing."""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import keyring  # noqa: E402

WATCH_LINE = ("[zorvi-signin] signed out elsewhere: clearing this app's cookies "
              "and showing the sign-in wall")
ROOM = "/app/wendle/room"
COOKIE = "zv_session=1"
# Longer than two watch periods (1.5 s each).
QUIET = 3.5


def cookies(req):
    return next((v for k, v in req.headers.items() if k.lower() == "cookie"), "")


class SignoutWatchTest(harness.E2ETestCase):
    def scenario(self):
        """A fresh keyring and store directory (each program run has its own HOME),
        and the start page."""
        base = tempfile.mkdtemp(prefix="scenario-", dir=self.rundir)
        self.ring = keyring.Keyring(os.path.join(base, "keyring"))
        self.addCleanup(self.ring.stop)
        self.ring.start()
        self.store = os.path.join(base, "store")
        os.makedirs(self.store)
        # A deep link, so that a reload of the panel address would show.
        self.start_url = f"https://{self.cfg.app_host}{ROOM}?id=3"
        self.platform.serve(self.cfg.app_host, ROOM, file="app/signin/landing.html",
                            vars={"SET_COOKIE": True})

    def env(self, **extra):
        return {**self.ring.env(), "ZORVI_SIGNIN_DIR": self.store, "ZORVI_SHARED_SIGNIN": None,
                **extra}

    def sign_out_elsewhere(self):
        """Another program of the family signs out everywhere: the real program's
        own command-line option, on the same keyring and store."""
        other = self.start_program("--zorvi-signout", env=self.env())
        self.assertEqual(other.wait_exit(20), 0, other.stderr_tail())
        self.assertEqual(other.stdout(), "shared sign-in: signed out (no record)\n")

    def write_marker(self, value):
        with open(os.path.join(self.store, "signed-out-at"), "w") as f:
            f.write(f"{value}\n")

    def loads(self):
        return self.platform.requests(host=self.cfg.app_host, path=ROOM, method="GET")

    def started_with_cookie(self, prog):
        """Waits for the first load and for a request that carries the page's cookie."""
        first = self.wait_report("landing", prog=prog)
        self.assertEqual((first["href"], first["cookie"]), (self.start_url, ""))
        carried = self.platform.wait_for(
            lambda: any(COOKIE in cookies(r) for r in self.platform.requests()),
            10, prog.death_reason)
        self.assertTrue(carried, "the page's cookie never reached the platform")

    def test_a_sign_out_elsewhere_clears_cookies_and_reloads_the_start_address(self):
        self.scenario()
        prog = self.start_program(self.start_url, env=self.env())
        self.started_with_cookie(prog)

        self.sign_out_elsewhere()
        reloaded = self.platform.wait_for(lambda: len(self.loads()) >= 2, 6, prog.death_reason)
        self.assertTrue(reloaded, "the start address was not loaded again\n" + self.platform.summary())
        self.assertNotIn(COOKIE, cookies(self.loads()[1]))
        second = self.platform.wait_for(lambda: self.platform.reports("landing")[1:], 10,
                                        prog.death_reason)
        self.assertTrue(second, "the reloaded page did not report")
        self.assertEqual((second[0].data["href"], second[0].data["cookie"]), (self.start_url, ""))

        # Acted on once: later checks stay quiet until the marker changes again.
        time.sleep(QUIET)
        self.assertEqual(len(self.loads()), 2)
        self.assertEqual(prog.stderr().splitlines().count(WATCH_LINE), 1)

    def test_markers_that_are_not_news_change_nothing(self):
        # (case, marker written before start, shared sign-in switch, start line)
        cases = [
            ("sign-out before this start", True, None, "[zorvi-signin] start: own sign-in (no-record)"),
            ("shared sign-in off", False, "0", "[zorvi-signin] start: off"),
        ]
        for case, before, switch, start_line in cases:
            with self.table_case(case=case):
                self.scenario()
                if before:
                    self.write_marker(int(time.time() * 1000))
                prog = self.start_program(self.start_url, env=self.env(ZORVI_SHARED_SIGNIN=switch))
                self.started_with_cookie(prog)
                if not before:
                    self.sign_out_elsewhere()
                time.sleep(QUIET)
                self.assertEqual(len(self.loads()), 1, self.platform.summary())
                err = prog.stderr().splitlines()
                self.assertNotIn(WATCH_LINE, err)
                self.assertIn(start_line, err)


if __name__ == "__main__":
    harness.main()
