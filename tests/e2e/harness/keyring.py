"""A real desktop keyring for one scenario: a private D-Bus session bus with an
unlocked gnome-keyring (Secret Service only) on it.

The program under test reaches it through DBUS_SESSION_BUS_ADDRESS (`env()`);
the test reads and writes the shared sign-in record with secret-tool, as any
other program of the family could. Nothing of the real user's session is used.

    ring = keyring.Keyring(os.path.join(self.rundir, "keyring"))
    self.addCleanup(ring.stop)   # also after a failed start
    ring.start()
    ring.store(keyring.record_json("user-1", refresh_token))
    prog = self.start_program(env=ring.env())

Keyring(workdir, secret_service=False) gives the bus alone, with no Secret
Service on it. ring.refuse(...) makes the bus itself answer the named keyring
calls with an error from then on, as a Secret Service that refuses them would.
"""

import json
import os
import shutil
import subprocess
import tempfile
import time

from . import bus, procs

# The shared record's Secret Service attributes, by which every program of
# the family finds it.
RECORD_ATTRIBUTES = ["service", "ir.zorvi.desktop.signin", "username", "shared", "target", "default"]
_PASSWORD = b"e2e-keyring-password"


class KeyringError(RuntimeError):
    pass


def record_json(user_id: str, refresh_token: str, updated_at: int = 1700000000000) -> str:
    """A shared record in the family's compact JSON form."""
    return json.dumps({"v": 1, "user_id": user_id, "refresh_token": refresh_token,
                       "updated_at": updated_at}, separators=(",", ":"))


class Keyring:
    def __init__(self, workdir: str, secret_service: bool = True):
        self.workdir = workdir
        self.secret_service = secret_service
        self.home = os.path.join(workdir, "home")
        # The bus socket and the daemon's control socket live here: a socket
        # path must stay under 108 bytes, and run directories can be deep.
        self.runtime_dir: str | None = None
        self.address: str | None = None
        self._bus: bus.SessionBus | None = None
        self._daemon: subprocess.Popen | None = None

    def env(self) -> dict[str, str]:
        """What a program needs to use this keyring."""
        if not self.address:
            raise KeyringError("the keyring is not started")
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def _tool_env(self) -> dict[str, str]:
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                "XDG_RUNTIME_DIR": self.runtime_dir,
                "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                **self.env()}

    def start(self) -> "Keyring":
        daemon = procs.need("gnome-keyring-daemon", "gnome-keyring", KeyringError)
        procs.need("dbus-send", "dbus", KeyringError)
        procs.need("secret-tool", "libsecret-tools", KeyringError)
        os.makedirs(self.home, exist_ok=True)  # and the work directory with it
        self.runtime_dir = tempfile.mkdtemp(prefix="zkr-", dir="/tmp")  # mode 0700
        self._bus = bus.SessionBus(self.workdir, socket_dir=self.runtime_dir, name="bus",
                                   error=KeyringError)
        self.address = self._bus.start().address
        if not self.secret_service:
            return self

        # --unlock reads the password on stdin and creates an unlocked login
        # keyring (the default collection) when there is none.
        klog_path = os.path.join(self.workdir, "gnome-keyring.log")
        with open(klog_path, "wb") as klog:
            self._daemon = procs.spawn([daemon, "--foreground", "--unlock", "--components=secrets"],
                                       env=self._tool_env(), stdin=subprocess.PIPE,
                                       stdout=klog, stderr=klog)
        self._daemon.stdin.write(_PASSWORD)
        self._daemon.stdin.close()
        deadline = time.monotonic() + 10
        while not self._owns_secrets_name():
            if self._daemon.poll() is not None:
                raise KeyringError(f"gnome-keyring-daemon exited with code "
                                   f"{self._daemon.returncode}; see {klog_path}")
            if time.monotonic() > deadline:
                raise KeyringError("gnome-keyring did not appear on the bus within 10 s")
            time.sleep(0.05)
        return self

    def _owns_secrets_name(self) -> bool:
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                            "string:org.freedesktop.secrets"],
                           env=self._tool_env(), capture_output=True, text=True)
        return r.returncode == 0 and "boolean true" in r.stdout

    def refuse(self, *calls: str) -> None:
        """From now on the bus answers these methods ("interface.Member") with
        an error instead of passing them to the keyring."""
        if self._bus is None:
            raise KeyringError("the keyring is not started")
        self._bus.refuse(*calls)

    def stop(self) -> None:
        if self._daemon is not None:
            procs.terminate(self._daemon, grace=1.0)
            self._daemon = None
        if self._bus is not None:
            self._bus.stop()
            self._bus = None
        if self.runtime_dir:
            shutil.rmtree(self.runtime_dir, ignore_errors=True)
            self.runtime_dir = None

    # -- the shared record ---------------------------------------------------------
    def store(self, secret: str, application: str = "e2e-test") -> None:
        """Writes the shared record's secret, as another program of the family would."""
        r = subprocess.run(["secret-tool", "store", "--label=shared sign-in (e2e)",
                            *RECORD_ATTRIBUTES, "application", application],
                           input=secret.encode(), env=self._tool_env(), capture_output=True)
        if r.returncode != 0:
            raise KeyringError("secret-tool store failed: " + r.stderr.decode(errors="replace"))

    def lookup(self) -> str | None:
        """The shared record's secret text, or None when there is no entry."""
        r = subprocess.run(["secret-tool", "lookup", *RECORD_ATTRIBUTES],
                           env=self._tool_env(), capture_output=True)
        if r.returncode == 0:
            return r.stdout.decode()
        if r.stderr.strip():  # a failing keyring must not read as "no record"
            raise KeyringError("secret-tool lookup failed: " + r.stderr.decode(errors="replace"))
        return None

    def record(self) -> dict | None:
        """The stored record parsed as JSON, or None when there is no entry."""
        text = self.lookup()
        return None if text is None else json.loads(text)
