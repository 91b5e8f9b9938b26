"""Runs the test process inside private mount and network namespaces.

Inside, the platform's hosts resolve to 127.0.0.1 and the test CA is trusted,
so the program under test talks to the fake platform unchanged, and every
test process has its own port 443.
"""

import os
import shutil
import socket
import subprocess
import sys

from . import certs as certs_mod
from . import procs

_MARKER = "ZORVI_E2E_IN_NAMESPACE"
HOSTS_FILE = "/etc/hosts"


class NamespaceError(RuntimeError):
    pass


def inside() -> bool:
    return os.environ.get(_MARKER) == "1"


def reexec_inside() -> int:
    """Runs this same script again inside new namespaces; returns its exit code."""
    if os.geteuid() != 0:
        raise NamespaceError(
            "the end-to-end tests must run as root: they create private mount and "
            "network namespaces and bind-mount over /etc/hosts")
    unshare = shutil.which("unshare")
    if not unshare:
        raise NamespaceError("unshare (util-linux) is not installed")
    probe = subprocess.run([unshare, "--mount", "--net", "--fork", "true"],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        raise NamespaceError(
            "unshare --mount --net is not permitted here "
            f"({probe.stderr.strip() or 'exit code ' + str(probe.returncode)}); "
            "the end-to-end tests need CAP_SYS_ADMIN and CAP_NET_ADMIN")
    env = dict(os.environ)
    env[_MARKER] = "1"
    cmd = [unshare, "--mount", "--net", "--fork", "--kill-child", "--",
           sys.executable, "-u", os.path.abspath(sys.argv[0]), *sys.argv[1:]]
    # The kernel kills unshare if we die, and --kill-child passes that on.
    proc = subprocess.Popen(cmd, env=env, preexec_fn=procs.die_with_parent)
    try:
        return proc.wait()
    except KeyboardInterrupt:
        proc.terminate()
        return proc.wait()


def _run(*cmd: str) -> None:
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        raise NamespaceError(f"{' '.join(cmd)} failed: {r.stderr.strip()}")


def _bind(source: str, target: str) -> None:
    _run("mount", "--bind", source, os.path.realpath(target))


def prepare(cfg, workdir: str) -> certs_mod.Certs:
    """Sets up networking, names and trust inside the fresh namespaces."""
    if not inside():
        raise NamespaceError("prepare() called outside the test namespace")
    # Keep our bind mounts from leaking back into the host's mount table.
    _run("mount", "--make-rprivate", "/")
    _run("ip", "link", "set", "lo", "up")
    # GLib's resolver asks with AI_ADDRCONFIG, which answers nothing when the
    # only addresses are loopback ones; one extra address on lo fixes that.
    _run("ip", "addr", "add", "192.0.2.1/32", "dev", "lo")

    tls = certs_mod.make(os.path.join(workdir, "tls"), cfg.cert_names())
    hosts = os.path.join(workdir, "hosts")
    with open(hosts, "w") as f:
        f.write("127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n")
        for name in dict.fromkeys(cfg.hosts().values()):
            f.write(f"127.0.0.1\t{name}\n")
    _bind(hosts, HOSTS_FILE)
    _bind(tls.bundle, certs_mod.SYSTEM_BUNDLE)

    for name in cfg.hosts().values():
        try:
            addr = socket.gethostbyname(name)
        except OSError as e:
            raise NamespaceError(f"{name} does not resolve inside the namespace: {e}")
        if addr != "127.0.0.1":
            raise NamespaceError(f"{name} resolves to {addr}, not 127.0.0.1")
    return tls
