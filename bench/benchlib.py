"""What the end-to-end benchmarks share: the harness on the path, their own
options, their pages and the bare WebKit program they compare with.

A benchmark takes its own options out of the command line with option()
before harness.main() reads the rest; they are kept in the environment,
because the harness re-runs the file inside its namespaces with what is left.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402


def option(name: str, variable: str, default: str | None = None, path: bool = False) -> None:
    """Takes `name VALUE` out of sys.argv into the environment variable
    `variable` (made absolute when `path`); without it, `default` unless the
    variable is already set."""
    for i, a in enumerate(list(sys.argv)):
        if a == name and i + 1 < len(sys.argv):
            value = sys.argv[i + 1]
            del sys.argv[i:i + 2]
            os.environ[variable] = os.path.abspath(value) if path else value
            return
    if default is not None:
        os.environ.setdefault(variable, default)


def page(name: str, **values) -> str:
    """bench/pages/`name` with each {{KEY}} replaced by its value as JSON."""
    with open(os.path.join(HERE, "pages", name)) as f:
        text = f.read()
    for k, v in values.items():
        text = text.replace("{{" + k + "}}", harness.js_value(v))
    return text


def start_bare(case: harness.E2ETestCase, url: str):
    """bench_bare_webview (given with --bare) showing `url`."""
    bare = os.environ.get("ZORVI_BENCH_BARE")
    if not bare:
        raise AssertionError("pass --bare PATH (the bench_bare_webview target)")
    return case._start([bare, url], None)


DOWNLOAD_PATH = "/files/Bench-1.0.AppImage"


def serve_download(case: harness.E2ETestCase, kind: str, body) -> str:
    """Serves `body` as a catalogue file and the download_`kind` page that
    fetches it; returns the page's address."""
    case.platform.serve(case.cfg.app_host, DOWNLOAD_PATH, body=body,
                        content_type="application/octet-stream")
    path = "/app/tirvak-desktop/bench"
    case.platform.serve(case.cfg.app_host, path, body=page(f"download_{kind}.html", URL=DOWNLOAD_PATH))
    return f"https://{case.cfg.app_host}{path}"
