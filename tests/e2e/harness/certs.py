"""A throw-away certificate authority and one server certificate, per run."""

import dataclasses
import os
import shutil
import subprocess

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


@dataclasses.dataclass(frozen=True)
class Certs:
    ca_cert: str
    server_cert: str
    server_key: str
    bundle: str


def _openssl(*args: str, cwd: str) -> None:
    openssl = shutil.which("openssl")
    if not openssl:
        raise RuntimeError("openssl is not installed (tools/setup installs it)")
    r = subprocess.run([openssl, *args], cwd=cwd, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f"openssl {args[0]} failed: {r.stderr.strip()}")


def make(directory: str, names: list[str]) -> Certs:
    """Creates the CA, a server certificate for `names` and a trust bundle.

    The bundle is the system's bundle plus the test CA, so that bind-mounting
    it over the system path keeps every other trust decision unchanged.
    """
    os.makedirs(directory, exist_ok=True)
    d = directory
    # P-256 keys: fast to make, accepted by GnuTLS (WebKit) and OpenSSL (curl).
    _openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", "ca.key", cwd=d)
    _openssl("req", "-x509", "-new", "-key", "ca.key", "-sha256", "-days", "2",
             "-subj", "/CN=Zorvi end-to-end test CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign",
             "-addext", "subjectKeyIdentifier=hash",
             "-out", "ca.crt", cwd=d)
    _openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", "server.key", cwd=d)
    _openssl("req", "-new", "-key", "server.key", "-subj", f"/CN={names[0]}",
             "-out", "server.csr", cwd=d)
    with open(os.path.join(d, "server.ext"), "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "authorityKeyIdentifier=keyid\n"
                "subjectAltName=" + ",".join("DNS:" + n for n in names) + "\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
             "-CAcreateserial", "-sha256", "-days", "2", "-extfile", "server.ext",
             "-out", "server.crt", cwd=d)

    bundle = os.path.join(d, "ca-bundle.crt")
    with open(bundle, "wb") as out:
        if os.path.exists(SYSTEM_BUNDLE):
            with open(SYSTEM_BUNDLE, "rb") as sys_bundle:
                data = sys_bundle.read()
            out.write(data if data.endswith(b"\n") or not data else data + b"\n")
        with open(os.path.join(d, "ca.crt"), "rb") as ca:
            out.write(ca.read())
    return Certs(ca_cert=os.path.join(d, "ca.crt"),
                 server_cert=os.path.join(d, "server.crt"),
                 server_key=os.path.join(d, "server.key"),
                 bundle=bundle)
