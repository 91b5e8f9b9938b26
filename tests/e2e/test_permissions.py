"""The main webview's answers to location requests, in the real webview.

Only location requests show the program's policy here: a webview without a
policy denies every request too, so the refused kinds (notifications and the
rest) are checked against WebKit's request types in the unit tests."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from win_steps import StepsCase, call, resolved  # noqa: E402

# The page's location request, settled as {code, message} (1: permission denied,
# 2: position unavailable, 3: timeout) or "position".
LOCATION = """new Promise((resolve) => navigator.geolocation.getCurrentPosition(
  () => resolve('position'),
  (e) => resolve({code: e.code}),
  {timeout: 20000}))"""
PERMISSION_DENIED = {"code": 1}
POSITION_UNAVAILABLE = {"code": 2}


class PermissionsTest(StepsCase):
    def test_location_is_allowed_only_in_the_main_window_on_the_start_host(self):
        checks = [{"as": "location", "eval": LOCATION, "ms": 30000}]
        elsewhere = f"https://{self.cfg.second_host}/app/win/perm"
        self.serve_steps(self.cfg.second_host, "/app/win/perm", "elsewhere", [*checks, {"report": "asked"}])
        self.serve_steps(self.cfg.app_host, "/app/win/perm-child", "opened", [*checks, {"report": "asked"}])
        prog = self.start_main([
            *checks,
            call("open", "zorvi_open_window", {"url": self.app_url("/app/win/perm-child"),
                                               "label": "zorvi-battle-p", "title": "Perm child",
                                               "width": 600, "height": 400}),
            {"report": "asked"},
            {"gate": "leave"},
            {"navigate": elsewhere},
        ])

        main = self.wait_report("main asked", timeout=60, prog=prog)
        # Allowed: the request reaches the location service, which this machine lacks.
        self.assertEqual(main["location"], POSITION_UNAVAILABLE)
        self.assertEqual(main["open"], resolved(None))

        # Windows that pages open keep the webview's default: every request denied.
        opened = self.wait_report("opened asked", timeout=60, prog=prog)
        self.assertEqual(opened["location"], PERMISSION_DENIED)

        # The main window on another host of the platform.
        self.open_gate("leave")
        other = self.wait_report("elsewhere asked", timeout=60, prog=prog)
        self.assertEqual(other["href"], elsewhere)
        self.assertEqual(other["location"], PERMISSION_DENIED)


if __name__ == "__main__":
    harness.main()
