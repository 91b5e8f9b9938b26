"""A program under test: its own home and runtime directories, captured output."""

import os
import subprocess

from . import bus, procs


class Program:
    """One run of a desktop program on the test display.

    Every run gets fresh HOME, XDG_RUNTIME_DIR (0700), TMPDIR and
    ZORVI_SIGNIN_DIR below `rundir`, a fixed LANG, no accessibility bus and no
    session bus of the real user: unless `env` names a bus (a keyring's), a
    private one that ends with the run. `env` entries override those; a value
    of None removes a variable.
    """

    def __init__(self, argv: list[str], rundir: str, display_env: dict[str, str],
                 env: dict[str, str | None] | None = None):
        self.argv = list(argv)
        self.rundir = rundir
        # The working directory the program starts in; a test may point it
        # elsewhere (its files stay in rundir).
        self.cwd = rundir
        self.home = os.path.join(rundir, "home")
        self.runtime_dir = os.path.join(rundir, "runtime")
        self.tmpdir = os.path.join(rundir, "tmp")
        self.signin_dir = os.path.join(rundir, "signin")
        for d in (self.home, self.runtime_dir, self.tmpdir, self.signin_dir):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)
        self.stdout_path = os.path.join(rundir, "stdout.txt")
        self.stderr_path = os.path.join(rundir, "stderr.txt")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "TMPDIR": self.tmpdir,
            "ZORVI_SIGNIN_DIR": self.signin_dir,
            "ZORVI_SHARED_SIGNIN": "0",
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            **display_env,
        }
        if procs.RUN_MARKER in os.environ:
            self.env[procs.RUN_MARKER] = os.environ[procs.RUN_MARKER]
        for k, v in (env or {}).items():
            if v is None:
                self.env.pop(k, None)
            else:
                self.env[k] = v
        self.proc: subprocess.Popen | None = None
        self.exit_code: int | None = None
        self._bus: bus.SessionBus | None = None

    def start(self) -> "Program":
        if not os.access(self.argv[0], os.X_OK):
            raise AssertionError(f"program not found or not executable: {self.argv[0]}")
        if "DBUS_SESSION_BUS_ADDRESS" not in self.env:
            self._bus = bus.SessionBus(self.rundir)
            try:
                self._bus.start()
            except Exception:
                self._bus.stop()
                raise
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self._bus.address
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = procs.spawn(self.argv, env=self.env, stdout=out, stderr=err,
                                    cwd=self.cwd)
        return self

    @property
    def pid(self) -> int:
        return self.proc.pid

    def running(self) -> bool:
        return self.proc is not None and self.proc.poll() is None

    def death_reason(self) -> str | None:
        """None while running; otherwise why waiting for it is pointless."""
        if self.proc is None or self.proc.poll() is None:
            return None
        return (f"{os.path.basename(self.argv[0])} exited early with code "
                f"{self.proc.returncode}\n--- its stderr (tail) ---\n{self.stderr_tail()}")

    def wait_exit(self, timeout: float = 15) -> int:
        """Waits for the program to end on its own; returns its exit code."""
        try:
            self.exit_code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(
                f"{os.path.basename(self.argv[0])} still running {timeout:g} s later\n"
                f"--- its stderr (tail) ---\n{self.stderr_tail()}") from None
        return self.exit_code

    def stop(self) -> None:
        """Ends the program and everything it started (teardown)."""
        if self.proc is not None:
            code = procs.terminate(self.proc)
            if self.exit_code is None:
                self.exit_code = code
        if self._bus is not None:
            self._bus.stop()
            self._bus = None

    def stdout(self) -> str:
        return _read(self.stdout_path)

    def stderr(self) -> str:
        return _read(self.stderr_path)

    def stderr_tail(self, lines: int = 30) -> str:
        return "\n".join(self.stderr().splitlines()[-lines:]) or "(empty)"


def _read(path: str) -> str:
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return ""
