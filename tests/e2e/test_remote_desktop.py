"""Remote-desktop commands in a build whose panel is not the remote-desktop panel."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

REFUSED = {"kind": "rejected", "error": "not the remote-desktop app", "type": "string"}


class RemoteDesktopTest(harness.E2ETestCase):
    def test_every_command_answers_not_the_remote_desktop_app(self):
        log = os.path.join(self.rundir, "runs.log")
        calls = [
            ["zorvi_rd_start", {}],
            ["zorvi_rd_info", None],
            ["zorvi_rd_new_password", {}],
            ["zorvi_rd_set_password", {"password": "a good password"}],
            ["zorvi_rd_set_password", {"password": "short"}],
            ["zorvi_rd_set_password", {"password": "it's quoted"}],
        ]
        self.platform.serve(self.cfg.app_host, harness.PANEL_PATH, file="app/calls.html",
                            vars={"CALLS": calls})
        prog = self.start_program(env=self.fake_tools("systemctl", "pkexec", log=log))
        results = self.wait_report("calls", prog=prog)
        for (cmd, args), got in zip(calls, results, strict=True):
            with self.subTest(cmd=cmd, args=args):
                self.assertEqual(got, REFUSED)
        # Nothing was started: neither the service manager nor pkexec.
        self.assertFalse(os.path.exists(log), "a remote-desktop tool was run")
        self.assertTrue(prog.running(), prog.death_reason())

    def test_a_missing_password_is_an_argument_error(self):
        calls = [["zorvi_rd_set_password", {}], ["zorvi_rd_set_password", {"password": 12345678}]]
        self.platform.serve(self.cfg.app_host, harness.PANEL_PATH, file="app/calls.html",
                            vars={"CALLS": calls})
        prog = self.start_program()
        results = self.wait_report("calls", prog=prog)
        for (cmd, args), got in zip(calls, results, strict=True):
            with self.subTest(args=args):
                self.assertEqual(got["kind"], "rejected", got)
                self.assertIn("`password`", got["error"])
                self.assertIn("zorvi_rd_set_password", got["error"])


if __name__ == "__main__":
    harness.main()
