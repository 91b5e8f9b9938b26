"""A private D-Bus session bus for one program run, ended with it.

Without one, GLib autolaunches a session bus through the X display, and that
daemon (with the accessibility bus it activates) outlives every test. This bus
has no service directories, so nothing is started on it by activation.
"""

import os
import select
import shutil
import subprocess
import tempfile
import time

from . import procs

_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class BusError(RuntimeError):
    pass


class SessionBus:
    def __init__(self, workdir: str):
        self.workdir = workdir
        self.address: str | None = None
        self._socket_dir: str | None = None
        self._proc: subprocess.Popen | None = None

    def start(self) -> "SessionBus":
        daemon = procs.need("dbus-daemon", "dbus", BusError)
        # A socket path must stay under 108 bytes; run directories can be deep.
        self._socket_dir = tempfile.mkdtemp(prefix="zbus-", dir="/tmp")
        config = os.path.join(self.workdir, "session-bus.conf")
        with open(config, "w") as f:
            f.write(_CONFIG.format(dir=self._socket_dir))
        log_path = os.path.join(self.workdir, "session-bus.log")
        read_fd, write_fd = os.pipe()
        with open(log_path, "wb") as log:
            self._proc = procs.spawn([daemon, f"--config-file={config}", "--nofork",
                                      f"--print-address={write_fd}"],
                                     stdout=log, stderr=log, pass_fds=(write_fd,))
        os.close(write_fd)
        address = b""
        deadline = time.monotonic() + 10
        try:
            while not address.endswith(b"\n"):
                ready, _, _ = select.select([read_fd], [], [], max(deadline - time.monotonic(), 0))
                chunk = os.read(read_fd, 256) if ready else b""
                if not chunk:
                    raise BusError(f"dbus-daemon printed no address; see {log_path}")
                address += chunk
        finally:
            os.close(read_fd)
        self.address = address.decode().strip()
        return self

    def stop(self) -> None:
        if self._proc is not None:
            procs.terminate(self._proc, grace=1.0)
            self._proc = None
        if self._socket_dir:
            shutil.rmtree(self._socket_dir, ignore_errors=True)
            self._socket_dir = None
