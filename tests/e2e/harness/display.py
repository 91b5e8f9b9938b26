"""An Xvfb display with a window manager, and the window helpers tests use."""

import os
import shutil
import subprocess
import time

from . import procs

SCREEN = (1920, 1080)


class DisplayError(RuntimeError):
    pass



class Display:
    def __init__(self, workdir: str):
        self.workdir = workdir
        self.name: str | None = None
        self._xvfb: subprocess.Popen | None = None
        self._wm: subprocess.Popen | None = None

    def env(self) -> dict[str, str]:
        return {"DISPLAY": self.name}

    def start(self) -> None:
        # Under a heavily loaded machine Xvfb now and then fails to compile its
        # keyboard map and exits at start; one fresh try gets past that.
        try:
            self._start()
        except DisplayError as first:
            self.stop()
            print(f"e2e: display start failed ({first}); trying once more", flush=True)
            self._start()

    def _start(self) -> None:
        xvfb = procs.need("Xvfb", "xvfb", DisplayError)
        openbox = procs.need("openbox", "openbox", DisplayError)
        procs.need("wmctrl", "wmctrl", DisplayError)
        read_fd, write_fd = os.pipe()
        log = open(os.path.join(self.workdir, "xvfb.log"), "wb")
        # -displayfd: Xvfb picks a free display number itself and writes it
        # to the pipe once it accepts connections, so parallel runs never clash.
        self._xvfb = procs.spawn(
            [xvfb, "-displayfd", str(write_fd), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
             "-nolisten", "tcp", "-noreset"],
            stdout=log, stderr=log, pass_fds=(write_fd,))
        os.close(write_fd)
        try:
            self.name = ":" + procs.read_line(read_fd, 20).decode()
        except TimeoutError:
            raise DisplayError("Xvfb did not report a display within 20 s") from None
        except EOFError:
            raise DisplayError(f"Xvfb exited before reporting a display; see {log.name}") from None

        # Without a window manager GTK reports "maximized" while the window
        # keeps its size, and focus and frames are not real.
        wm_home = os.path.join(self.workdir, "wm-home")
        os.makedirs(wm_home, exist_ok=True)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": wm_home,
               "DISPLAY": self.name}
        wm_log = open(os.path.join(self.workdir, "openbox.log"), "wb")
        self._wm = procs.spawn([openbox, "--sm-disable"], env=env, stdout=wm_log,
                               stderr=wm_log)
        deadline = time.monotonic() + 20
        while True:
            r = subprocess.run(["wmctrl", "-m"], env=env, capture_output=True, text=True)
            if r.returncode == 0 and "openbox" in r.stdout.lower():
                break
            if self._wm.poll() is not None:
                raise DisplayError(f"openbox exited with code {self._wm.returncode}; "
                                   f"see {wm_log.name}")
            if time.monotonic() > deadline:
                raise DisplayError("openbox did not take over the display within 20 s")
            time.sleep(0.1)

    def stop(self) -> None:
        for p in (self._wm, self._xvfb):
            if p is not None:
                procs.terminate(p)
        self._wm = self._xvfb = None

    # -- windows ---------------------------------------------------------------
    def _wmctrl(self, *args: str) -> subprocess.CompletedProcess:
        return subprocess.run(["wmctrl", *args], env={**os.environ, "DISPLAY": self.name},
                              capture_output=True, text=True)

    def windows(self) -> list[dict]:
        """Managed windows: id, pid, geometry and title (wmctrl -lpG)."""
        r = self._wmctrl("-lpG")
        out = []
        for line in r.stdout.splitlines():
            parts = line.split(None, 8)
            if len(parts) < 8:
                continue
            wid, _desk, pid, x, y, w, h, _host = parts[:8]
            out.append({"id": wid, "pid": int(pid), "x": int(x), "y": int(y),
                        "width": int(w), "height": int(h),
                        "title": parts[8] if len(parts) > 8 else ""})
        return out

    def wait_for_window(self, title: str, timeout: float = 20,
                        alive=None) -> dict:
        deadline = time.monotonic() + timeout
        while True:
            for w in self.windows():
                if w["title"] == title:
                    return w
            if alive is not None and (reason := alive()):
                raise AssertionError(reason)
            if time.monotonic() > deadline:
                titles = [w["title"] for w in self.windows()]
                raise AssertionError(f"no window titled {title!r} within {timeout:g} s; "
                                     f"windows: {titles}")
            time.sleep(0.1)

    def close_window(self, title: str) -> None:
        """Closes the window the way a user does: the window manager asks it to close."""
        r = self._wmctrl("-F", "-c", title)
        if r.returncode != 0:
            raise AssertionError(f"wmctrl could not close {title!r}: {r.stderr.strip()}")

    def screenshot(self, path: str) -> str | None:
        if not self.name or not shutil.which("import"):
            return None
        r = subprocess.run(["import", "-window", "root", path],
                           env={**os.environ, "DISPLAY": self.name},
                           capture_output=True, timeout=30)
        return path if r.returncode == 0 else None
