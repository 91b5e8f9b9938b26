"""The test case base class and the entry point every e2e test file calls."""

import contextlib
import os
import shutil
import sys
import tempfile
import traceback
import typing
import unittest

from . import config, namespace, procs, program
from . import display as display_mod
from . import platform as platform_mod

# The recording stand-ins for system tools, shared with the integration tests.
_FAKES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "integration", "fakes")


class _Run:
    """What one test process shares among its tests."""
    cfg: config.Config
    workdir: str
    platform: platform_mod.FakePlatform
    display: display_mod.Display


_run: _Run | None = None


class RedactedFailure(AssertionError):
    """A test failure whose message never shows a text given to platform.add_secret."""

    def __init__(self, *args):
        if _run is not None and args and isinstance(args[0], str):
            args = (_run.platform.redact(args[0]), *args[1:])
        super().__init__(*args)


class E2ETestCase(unittest.TestCase):
    """A test with the fake platform, the display and helpers to run programs.

    The platform is reset before every test; programs a test starts are ended
    after it. When a test fails, a screenshot, the request log and the
    programs' output stay in its run directory, which the failure names.
    """

    # Assertion messages show compared values; secrets must not appear there.
    failureException = RedactedFailure

    @property
    def cfg(self) -> config.Config:
        return _run.cfg

    @property
    def platform(self) -> platform_mod.FakePlatform:
        return _run.platform

    @property
    def display(self) -> display_mod.Display:
        return _run.display

    def setUp(self) -> None:
        if _run is None:
            raise RuntimeError("run the e2e test files through harness.main()")
        self.platform.reset()
        self.platform.log(f"==== {self.id()} ====")
        base = os.path.join(_run.workdir, "tests")
        os.makedirs(base, exist_ok=True)
        self.rundir = tempfile.mkdtemp(prefix=self._testMethodName + "-", dir=base)
        self._programs: list[program.Program] = []
        self._problems_before = self._problems()

    def _problems(self) -> int:
        # The outcome's own flag is reset while tearDown runs; the result's
        # lists already hold this test's failures by then.
        result = getattr(self._outcome, "result", None)
        if result is None:
            return 0
        return len(getattr(result, "failures", ())) + len(getattr(result, "errors", ()))

    def tearDown(self) -> None:
        failed = self._problems() != self._problems_before
        if failed:
            self._keep_evidence()
        for p in self._programs:
            p.stop()
        if not failed and not _run.cfg.keep:
            shutil.rmtree(self.rundir, ignore_errors=True)

    def _keep_evidence(self) -> None:
        shot = self.display.screenshot(os.path.join(self.rundir, "screenshot.png"))
        with open(os.path.join(self.rundir, "platform.txt"), "w") as f:
            f.write(self.platform.summary(limit=500) + "\n")
        notes = [f"evidence for {self.id()}: {self.rundir}"]
        if shot:
            notes.append(f"  screenshot: {shot}")
        for p in self._programs:
            notes.append(f"  {os.path.basename(p.argv[0])} stderr: {p.stderr_path}")
        print("\n".join(notes), file=sys.stderr)

    @contextlib.contextmanager
    def table_case(self, **params):
        """One row of a table: a subtest on a clean platform, its programs ended after it.

        A failing row leaves its own screenshot and platform summary, taken
        before its program is stopped.
        """
        with self.subTest(**params):
            self.platform.reset()
            self.platform.log(f"---- case {params} ----")
            started = len(self._programs)
            try:
                yield
            except BaseException:
                stem = os.path.join(self.rundir, f"case-{len(self._programs)}")
                shot = self.display.screenshot(stem + ".png")
                with open(stem + ".txt", "w") as f:
                    f.write(f"{params}\n{self.platform.summary(limit=500)}\n")
                print(f"evidence for {self.id()} {params}: {shot or stem + '.txt'}",
                      file=sys.stderr)
                raise
            finally:
                for p in self._programs[started:]:
                    p.stop()

    # -- programs ----------------------------------------------------------------
    def start_program(self, *args: str, env: dict[str, str | None] | None = None
                      ) -> program.Program:
        """Starts the program under test with `args` (its stderr goes to its run dir)."""
        binary = self.cfg.binary
        if not binary:
            raise AssertionError("no program under test: pass --binary (CTest passes the "
                                 "zorvi-wendle target) or set ZORVI_E2E_BINARY")
        if not os.access(binary, os.X_OK):
            raise AssertionError(f"program under test not found or not executable: {binary}"
                                 " (build the zorvi-wendle target first)")
        return self._start([binary, *args], env)

    def start_minibrowser(self, url: str, env: dict[str, str | None] | None = None
                          ) -> program.Program:
        """WebKit's own MiniBrowser: a known-good webview to check the harness with."""
        mb = self.cfg.minibrowser
        if not os.access(mb, os.X_OK):
            raise AssertionError(f"MiniBrowser not found at {mb} (package libwebkit2gtk-4.1-0)")
        return self._start([mb, url], env)

    def fake_tools(self, *tools: str, log: str) -> dict[str, str]:
        """Environment for a program that finds the recording fakes of `tools`
        first on its PATH; each of their runs is appended to `log`."""
        bin_dir = os.path.join(self.rundir, "fake-bin")
        os.makedirs(bin_dir)
        for tool in tools:
            source = os.path.join(_FAKES, tool)
            if not os.path.isfile(source):
                raise AssertionError(f"missing fake tool {source}")
            shutil.copy(source, bin_dir)
            os.chmod(os.path.join(bin_dir, tool), 0o755)
        return {"PATH": bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
                "ZV_FAKE_LOG": log}

    def _start(self, argv: list[str], env) -> program.Program:
        rundir = tempfile.mkdtemp(prefix="prog-", dir=self.rundir)
        p = program.Program(argv, rundir, self.display.env(), env)
        self._programs.append(p)
        return p.start()

    # -- waiting -------------------------------------------------------------------
    def wait_report(self, name: str, timeout: float = 20,
                    prog: program.Program | None = None) -> typing.Any:
        """The data of report `name`; fails early if `prog` dies meanwhile."""
        alive = prog.death_reason if prog is not None else None
        try:
            return self.platform.wait_for_report(name, timeout, alive)
        except AssertionError as e:
            raise AssertionError(self._with_context(str(e), prog)) from None

    def _with_context(self, message: str, prog: program.Program | None) -> str:
        if prog is not None and "--- its stderr" not in message:
            message += f"\n--- program stderr (tail) ---\n{prog.stderr_tail()}"
        errors = self.platform.reports("__page_error")
        if errors:
            message += "\npage errors: " + "; ".join(str(r.data) for r in errors[:10])
        return self.platform.redact(message)


def _count(result: unittest.TestResult) -> tuple[int, int, int]:
    def parent(test):
        return getattr(test, "test_case", test).id()
    failed = {parent(t) for t, _ in result.failures + result.errors}
    failed |= {parent(t) for t in result.unexpectedSuccesses}
    skipped = len(result.skipped)
    passed = result.testsRun - len(failed) - skipped
    return max(passed, 0), len(failed), skipped


def _finish(passed: int, failed: int, skipped: int = 0) -> typing.NoReturn:
    line = f"{passed} passed, {failed} failed"
    if skipped:
        line += f", {skipped} skipped"
    sys.stderr.flush()
    print(line, flush=True)
    sys.exit(1 if failed or not passed else 0)


def main() -> typing.NoReturn:
    """Runs the calling file's tests inside fresh namespaces with a fake platform."""
    global _run
    cfg, rest = config.parse(sys.argv[1:])
    if not namespace.inside():
        try:
            code = namespace.reexec_inside()
        except namespace.NamespaceError as e:
            print(f"e2e: cannot start: {e}", file=sys.stderr)
            _finish(0, 1)
        sys.exit(code)

    stem = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    os.makedirs(cfg.artifacts, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix=stem + "-", dir=cfg.artifacts)
    os.chmod(workdir, 0o755)
    os.environ[procs.RUN_MARKER] = workdir
    run = _Run()
    run.cfg, run.workdir = cfg, workdir
    started: list = []
    try:
        try:
            tls = namespace.prepare(cfg, workdir)
            run.platform = platform_mod.FakePlatform(cfg, tls, os.path.join(workdir, "requests.log"))
            run.platform.start()
            started.append(run.platform)
            run.display = display_mod.Display(workdir)
            started.append(run.display)
            run.display.start()
        except Exception as e:  # every set-up failure ends the run loudly
            print(f"e2e: set-up failed: {e}\n(run directory kept: {workdir})", file=sys.stderr)
            traceback.print_exc()
            _finish(0, 1)
        _run = run
        prog = unittest.main(module="__main__", argv=[sys.argv[0], *rest], exit=False,
                             testRunner=unittest.TextTestRunner(stream=sys.stderr, verbosity=2))
        passed, failed, skipped = _count(prog.result)
    finally:
        for part in reversed(started):
            try:
                part.stop()
            except Exception as e:
                print(f"e2e: teardown: {e}", file=sys.stderr)
    # Nothing the run started may outlive it.
    left = procs.leftovers(workdir)
    if left:
        procs.kill_all(left)
        print("e2e: processes of this run still running after it ended (now killed):\n" +
              "\n".join(f"  {pid} {cmd}" for pid, cmd in left), file=sys.stderr)
        failed += 1
    if failed or cfg.keep:
        print(f"e2e: run directory kept: {workdir}", file=sys.stderr)
    else:
        shutil.rmtree(workdir, ignore_errors=True)
    _finish(passed, failed, skipped)
