"""A private D-Bus session bus for one program run, ended with it.

Without one, GLib autolaunches a session bus through the X display, and that
daemon (with the accessibility bus it activates) outlives every test. This bus
has no service directories, so nothing is started on it by activation.

The keyring fixture runs its own on the same terms, with `refuse()` to have
the bus itself answer chosen calls with an error.
"""

import os
import shutil
import subprocess
import tempfile

from . import procs

_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<!-- No service directories: nothing is started by activation. -->
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>{rules}
  </policy>
</busconfig>
"""


class BusError(RuntimeError):
    pass


class SessionBus:
    """`socket_dir`, when given, holds the bus socket and stays the caller's to
    remove; otherwise the bus makes one of its own under /tmp. Files go to
    `workdir` as `name`.conf and `name`.log; failures raise `error`."""

    def __init__(self, workdir: str, socket_dir: str | None = None, name: str = "session-bus",
                 error: type[Exception] = BusError):
        self.workdir = workdir
        self.address: str | None = None
        self._socket_dir = socket_dir
        self._own_socket_dir = socket_dir is None
        self._name = name
        self._error = error
        self._proc: subprocess.Popen | None = None

    def start(self) -> "SessionBus":
        daemon = procs.need("dbus-daemon", "dbus", self._error)
        if self._own_socket_dir:
            # A socket path must stay under 108 bytes; run directories can be deep.
            self._socket_dir = tempfile.mkdtemp(prefix="zbus-", dir="/tmp")
        config = self._write_config([])
        log_path = os.path.join(self.workdir, self._name + ".log")
        read_fd, write_fd = os.pipe()
        with open(log_path, "wb") as log:
            self._proc = procs.spawn([daemon, f"--config-file={config}", "--nofork",
                                      f"--print-address={write_fd}"],
                                     stdout=log, stderr=log, pass_fds=(write_fd,))
        os.close(write_fd)
        try:
            self.address = procs.read_line(read_fd, 10).decode()
        except (TimeoutError, EOFError):
            raise self._error(f"dbus-daemon printed no address; see {log_path}") from None
        return self

    def _write_config(self, refused: list[str]) -> str:
        rules = "".join(
            '\n    <deny send_interface="{}" send_member="{}"/>'.format(*call.rsplit(".", 1))
            for call in refused)
        config = os.path.join(self.workdir, self._name + ".conf")
        with open(config, "w") as f:
            f.write(_CONFIG.format(dir=self._socket_dir, rules=rules))
        return config

    def refuse(self, *calls: str) -> None:
        """From now on the bus answers these methods ("interface.Member") with
        an error instead of passing them on; the calls of an earlier refuse()
        pass again."""
        procs.need("dbus-send", "dbus", self._error)
        self._write_config(list(calls))
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.ReloadConfig"],
                           env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                "DBUS_SESSION_BUS_ADDRESS": self.address},
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise self._error("the bus did not reload its rules: " + r.stderr)

    def stop(self) -> None:
        if self._proc is not None:
            procs.terminate(self._proc, grace=1.0)
            self._proc = None
        if self._own_socket_dir and self._socket_dir:
            shutil.rmtree(self._socket_dir, ignore_errors=True)
            self._socket_dir = None
