"""Pages of the window, page-script and permission tests: one step-runner page
(pages/app/win/steps.html) served wherever a test needs it, with its steps."""

import os
import subprocess
import sys
import time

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

    def click_window(self, title, prog):
        """Clicks the middle of the window titled `title`, as a user would."""
        w = self.display.wait_for_window(title, alive=prog.death_reason)
        x, y = w["x"] + w["width"] // 2, w["y"] + w["height"] // 2
        env = {**os.environ, "DISPLAY": self.display.name}
        for attempt in range(3):
            r = subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                               env=env, capture_output=True, text=True)
            if r.returncode == 0:
                return
            time.sleep(0.2)
        raise AssertionError(f"xdotool could not click {title!r}: {r.stderr.strip()}")

    def app_url(self, path):
        return f"https://{self.cfg.app_host}{path}"
