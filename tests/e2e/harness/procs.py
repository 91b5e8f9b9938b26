"""Child processes that cannot outlive the test process."""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import time

# Every process a test run starts carries this variable (set in the harness's
# own environment and copied into each program's), so what is left of a run
# can be found after it, daemons that detached from their parent included.
RUN_MARKER = "ZORVI_E2E_RUN"


def need(tool: str, package: str, error: type[Exception] = RuntimeError) -> str:
    """The path of `tool`, or `error` naming the Debian package that has it."""
    path = shutil.which(tool)
    if not path:
        raise error(f"{tool} is not installed (package {package}; tools/setup installs it)")
    return path


_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def die_with_parent() -> None:
    # Runs in the child between fork and exec: if the test process is killed
    # (CTest timeout), the kernel kills this child too.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def spawn(argv: list[str], **kwargs) -> subprocess.Popen:
    """Starts argv in its own process group, so teardown can end its whole tree."""
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    return subprocess.Popen(argv, start_new_session=True, preexec_fn=die_with_parent,
                            **kwargs)


def read_line(fd: int, timeout: float) -> bytes:
    """The first line (without its end) a child writes to the pipe `fd`, which
    is closed after; TimeoutError when none comes within `timeout` seconds,
    EOFError when the child closes its end first."""
    line = b""
    deadline = time.monotonic() + timeout
    try:
        while not line.endswith(b"\n"):
            ready, _, _ = select.select([fd], [], [], max(deadline - time.monotonic(), 0))
            if not ready:
                raise TimeoutError
            chunk = os.read(fd, 256)
            if not chunk:
                raise EOFError
            line += chunk
    finally:
        os.close(fd)
    return line.strip()


def terminate(proc: subprocess.Popen, grace: float = 3.0) -> int | None:
    """SIGTERM to the process group, SIGKILL after `grace` seconds; returns the exit code."""
    if proc.poll() is None:
        _signal_group(proc, signal.SIGTERM)
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            pass
    # Helpers (e.g. WebKit's web and network processes) may outlive the leader.
    _signal_group(proc, signal.SIGKILL)
    try:
        return proc.wait(5)
    except subprocess.TimeoutExpired:
        return None


def _signal_group(proc: subprocess.Popen, sig: int) -> None:
    try:
        os.killpg(proc.pid, sig)
    except (ProcessLookupError, PermissionError):
        pass


def leftovers(run: str, wait: float = 5.0) -> list[tuple[int, str]]:
    """Processes other than this one still marked with run `run` (pid, command
    line), after giving those that are ending `wait` seconds to go."""
    deadline = time.monotonic() + wait
    while True:
        found = _marked(run)
        if not found or time.monotonic() > deadline:
            return found
        time.sleep(0.1)


def kill_all(found: list[tuple[int, str]]) -> None:
    for pid, _ in found:
        try:
            os.kill(pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass


def _marked(run: str) -> list[tuple[int, str]]:
    entry = f"{RUN_MARKER}={run}".encode()
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as f:
                environ = f.read().split(b"\0")
            with open(f"/proc/{name}/cmdline", "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:  # gone meanwhile
            continue
        if entry in environ and cmdline:  # a zombie has no command line left
            found.append((int(name), cmdline))
    return found


# -- reading /proc -----------------------------------------------------------------
def _stat(pid: int) -> tuple[str, int] | None:
    """(name, parent pid) of `pid`, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    # The name is in parentheses and may itself hold spaces and ")".
    name = stat[stat.index("(") + 1:stat.rindex(")")]
    return name, int(stat[stat.rindex(")") + 2:].split()[1])


def parent(pid: int) -> int | None:
    """The parent pid of `pid`, or None once it is gone."""
    found = _stat(pid)
    return None if found is None else found[1]


def children(pid: int) -> list[tuple[int, str]]:
    """(pid, name) of the direct children of `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = _stat(int(entry))
            if stat is not None and stat[1] == pid:
                found.append((int(entry), stat[0]))
    return found


def descendants_running(root: int, binary: str) -> list[int]:
    """`root` and those of its descendants whose executable is `binary`."""
    below: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = _stat(int(entry))
            if stat is not None:
                below.setdefault(stat[1], []).append(int(entry))
    want = os.path.realpath(binary)
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        todo.extend(below.get(pid, []))
        try:
            if os.path.realpath(f"/proc/{pid}/exe") == want:
                found.append(pid)
        except OSError:
            pass
    return found


def command_line(pid: int) -> list[bytes] | None:
    """The arguments `pid` runs with, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().split(b"\0")[:-1]
    except OSError:
        return None


def status_kib(pid: int, key: str) -> int:
    """A size field of /proc/PID/status (VmRSS, VmHWM, ...) in KiB; 0 when absent."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0
