"""Pages of the window, page-script and permission tests: one step-runner page
(pages/app/win/steps.html) served wherever a test needs it, with its steps."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

STEPS_PAGE = "app/win/steps.html"


def resolved(value):
    return {"kind": "resolved", "value": value,
            "type": "object" if value is None or isinstance(value, (dict, list)) else
            {bool: "boolean", str: "string", int: "number", float: "number"}[type(value)]}


def rejected(text):
    return {"kind": "rejected", "error": text, "type": "string"}


def call(name, cmd, args=None):
    return {"as": name, "call": [cmd, args]}


def query(name, cmd, until=None, ms=8000, args=None, **kw):
    step = {"as": name, "query": [cmd, args], "ms": ms}
    if "until" in kw or until is not None:
        step["until"] = until
    return step


def size(w, h):
    return {"width": w, "height": h}


class StepsCase(harness.E2ETestCase):
    def serve_steps(self, host, path, name, steps):
        self.platform.serve(host, path, file=STEPS_PAGE, vars={"NAME": name, "STEPS": steps})

    def open_gate(self, name):
        self.platform.serve("*", f"/__gate/{name}", body="go", content_type="text/plain")

    def start_main(self, steps, *args, env=None, path=harness.PANEL_PATH):
        """The program with its main window's first page running `steps` (reports "main ...")."""
        self.serve_steps(self.cfg.app_host, path, "main", steps)
        return self.start_program(*args, env=env)

    def app_url(self, path):
        return f"https://{self.cfg.app_host}{path}"
