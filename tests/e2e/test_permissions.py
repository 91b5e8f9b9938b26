"""The main webview's answers to permission requests, in the real webview."""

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
NOTIFICATION = "Notification.requestPermission()"
PERMISSION_DENIED = {"code": 1}
MAIN_TITLE = "Wendle"
POSITION_UNAVAILABLE = {"code": 2}


class PermissionsTest(StepsCase):
    def test_location_on_the_start_host_is_allowed_and_everything_else_denied(self):
        # WebKit asks about notifications only from within a user's click.
        checks = [{"as": "location", "eval": LOCATION, "ms": 30000},
                  {"as": "notification", "click": NOTIFICATION, "ms": 30000}]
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

        self.wait_report("main click notification", timeout=60, prog=prog)
        self.click_window(MAIN_TITLE, prog)
        main = self.wait_report("main asked", timeout=60, prog=prog)
        # Allowed: the request reaches the location service, which this machine lacks.
        self.assertEqual(main["location"], POSITION_UNAVAILABLE)
        self.assertEqual(main["notification"], "denied")
        self.assertEqual(main["open"], resolved(None))

        # Windows that pages open keep the webview's default: every request denied.
        self.wait_report("opened click notification", timeout=60, prog=prog)
        self.click_window("Perm child", prog)
        opened = self.wait_report("opened asked", timeout=60, prog=prog)
        self.assertEqual(opened["location"], PERMISSION_DENIED)
        self.assertEqual(opened["notification"], "denied")

        # The main window on another host of the platform.
        self.open_gate("leave")
        self.wait_report("elsewhere click notification", timeout=60, prog=prog)
        self.click_window(MAIN_TITLE, prog)
        other = self.wait_report("elsewhere asked", timeout=60, prog=prog)
        self.assertEqual(other["href"], elsewhere)
        self.assertEqual(other["location"], PERMISSION_DENIED)
        self.assertEqual(other["notification"], "denied")


if __name__ == "__main__":
    harness.main()
