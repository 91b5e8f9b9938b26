"""Command-line options and the hosts a test run uses."""

import argparse
import dataclasses
import os
import sys

FOREIGN_HOST = "foreign.example"
PANEL_PATH = "/app/wendle"
PANEL_QUERY = "standalone=1&sv=1.1.0.15"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


@dataclasses.dataclass(frozen=True)
class Config:
    binary: str | None
    app_host: str
    second_host: str
    domain: str
    minibrowser: str
    artifacts: str
    keep: bool

    @property
    def deep_host(self) -> str:
        """A host two labels below the platform domain."""
        return "a.b." + self.domain

    @property
    def foreign_host(self) -> str:
        return FOREIGN_HOST

    @property
    def panel_url(self) -> str:
        return f"https://{self.app_host}{PANEL_PATH}?{PANEL_QUERY}"

    def hosts(self) -> dict[str, str]:
        """Role -> host name; the roles name the page directories."""
        return {
            "app": self.app_host,
            "second": self.second_host,
            "domain": self.domain,
            "deep": self.deep_host,
            "foreign": self.foreign_host,
        }

    def cert_names(self) -> list[str]:
        names = [self.app_host, self.second_host, "*." + self.domain,
                 self.domain, self.deep_host, self.foreign_host]
        return list(dict.fromkeys(names))


def parse(argv: list[str]) -> tuple[Config, list[str]]:
    """Returns the config and the arguments left for unittest."""
    env = os.environ.get
    p = argparse.ArgumentParser(add_help=False)
    p.add_argument("--binary", default=env("ZORVI_E2E_BINARY"))
    p.add_argument("--app-host", default=env("ZORVI_APP_HOST", "app.zorvi.ir"))
    p.add_argument("--second-host", default=env("ZORVI_SECOND_HOST", "www.zorvi.ir"))
    p.add_argument("--domain", default=env("ZORVI_DOMAIN", "zorvi.ir"))
    p.add_argument("--minibrowser", default=env("ZORVI_E2E_MINIBROWSER", MINIBROWSER))
    p.add_argument("--artifacts", default=env("ZORVI_E2E_ARTIFACTS"))
    p.add_argument("--keep", action="store_true",
                   help="keep the run directory even when every test passes")
    opts, rest = p.parse_known_args(argv)
    artifacts = opts.artifacts or os.path.join(
        os.path.dirname(os.path.abspath(sys.argv[0])), "..", "..", "build-e2e-artifacts")
    cfg = Config(
        binary=os.path.abspath(opts.binary) if opts.binary else None,
        app_host=opts.app_host.lower(),
        second_host=opts.second_host.lower(),
        domain=opts.domain.lower(),
        minibrowser=opts.minibrowser,
        artifacts=os.path.abspath(artifacts),
        keep=opts.keep,
    )
    return cfg, rest
