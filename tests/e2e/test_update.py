"""The update download as the panel page drives it: progress events for every
chunk, an installer that cannot start, and an install through the desktop
opener that ends the program with exit code 0."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def resolved(value):
    return {"kind": "resolved", "value": value,
            "type": "string" if isinstance(value, str) else "number"}


def fake_runs(log):
    """The records the fake tools appended: [tool, pid, stdin, stdout, APPDIR, args...]."""
    try:
        with open(log, "rb") as f:
            data = f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return []
    return [record.split("\0")[:-1] for record in data.split("\x1e") if record]


class UpdateTest(harness.E2ETestCase):
    def run_update_page(self, env=None):
        log = os.path.join(self.rundir, "runs.log")

        self.platform.serve(self.cfg.app_host, harness.PANEL_PATH, file="app/update/update.html")
        prog = self.start_program(env={**self.fake_tools("xdg-open", log=log), **(env or {})})
        return prog, log, self.wait_report("update", timeout=40, prog=prog)

    def test_progress_events_then_an_install_that_ends_the_program(self):
        prog, log, got = self.run_update_page()
        downloads = os.path.join(prog.tmpdir, "zorvi-update")
        exe = os.path.join(downloads, "Setup.exe")
        deb = os.path.join(downloads, "WendleUpdate.deb")

        self.assertEqual(got["exeBegin"], resolved(exe))
        self.assertEqual(got["exeChunk"], resolved(16))
        self.assertEqual(got["exeInstall"], {"kind": "rejected", "type": "string",
                                             "error": "Failed to start installer: Permission denied (os error 13)"})
        self.assertEqual(got["debBegin"], resolved(deb))
        self.assertEqual(got["debChunks"], [resolved(1), resolved(7), resolved(8)])
        self.assertEqual(got["debInstall"], resolved(deb))
        self.assertEqual(got["events"], [
            {"received": 16, "total": 0, "percent": -1},
            {"received": 1, "total": 8, "percent": 13},
            {"received": 7, "total": 8, "percent": 88},
            {"received": 8, "total": 8, "percent": 100},
        ])

        self.assertEqual(prog.wait_exit(timeout=15), 0)
        runs = fake_runs(log)
        self.assertEqual([(r[0], r[3], r[5:]) for r in runs], [("xdg-open", "/dev/null", [deb])])
        with open(deb, "rb") as f:
            self.assertEqual(f.read(), b"abcdefgh")

    def test_a_setup_file_of_another_user_is_never_written(self):
        # A download directory of ours that was left open to everybody, with
        # another user's Setup.exe in it.
        tmpdir = os.path.join(self.rundir, "shared-tmp")
        downloads = os.path.join(tmpdir, "zorvi-update")
        os.makedirs(downloads)
        os.chmod(downloads, 0o777)
        theirs = os.path.join(downloads, "Setup.exe")
        with open(theirs, "wb") as f:
            f.write(b"their program")
        os.chown(theirs, 65534, 65534)
        os.chmod(theirs, 0o666)
        kept = os.path.join(self.rundir, "their-setup")
        os.link(theirs, kept)  # reaches their file whatever happens to the name

        prog, _, got = self.run_update_page({"TMPDIR": tmpdir})
        self.assertEqual(got["exeBegin"], resolved(theirs))
        self.assertEqual(got["exeChunk"], resolved(16))
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), b"their program")
        self.assertEqual(os.stat(kept).st_nlink, 1, "their file is still reached by the download's name")
        self.assertEqual(os.stat(downloads).st_mode & 0o7777, 0o700)
        with open(theirs, "rb") as f:
            self.assertEqual(f.read(), b"MZ not a program")
        self.assertEqual(os.stat(theirs).st_uid, os.geteuid())
        self.assertEqual(prog.wait_exit(timeout=15), 0)


if __name__ == "__main__":
    harness.main()
