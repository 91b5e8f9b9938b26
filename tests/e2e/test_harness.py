"""The harness itself, checked with WebKit's own MiniBrowser and plain clients.

If these fail, the other e2e files' failures say nothing about the program.
"""

import os
import ssl
import subprocess
import sys
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


class HarnessTest(harness.E2ETestCase):
    def test_webkit_trusts_the_test_ca_and_resolves_every_platform_host(self):
        self.platform.serve("*", "/harness/frame.html", file="common/harness_frame.html")
        browser = self.start_minibrowser(f"https://{self.cfg.app_host}/harness/check.html")

        top = self.wait_report("check", prog=browser)
        self.assertEqual(top, {"host": self.cfg.app_host, "protocol": "https:",
                               "href": f"https://{self.cfg.app_host}/harness/check.html"})
        for role, host in self.cfg.hosts().items():
            if role == "app":
                continue
            with self.subTest(role=role, host=host):
                frame = self.wait_report("frame-" + role, prog=browser)
                self.assertEqual(frame, {"host": host, "protocol": "https:"})
                self.assertTrue(self.platform.requests(host=host, path="/harness/frame.html"))

    def test_system_trust_store_is_the_test_bundle(self):
        # Python and curl read the bind-mounted system bundle, as libcurl in the
        # program does.
        self.platform.serve("*", "/ping", body="pong", content_type="text/plain")
        ctx = ssl.create_default_context()
        for host in self.cfg.hosts().values():
            with self.subTest(client="python", host=host):
                with urllib.request.urlopen(f"https://{host}/ping", context=ctx, timeout=10) as r:
                    self.assertEqual(r.read(), b"pong")
        with self.subTest(client="curl"):
            r = subprocess.run(["curl", "-sS", "--max-time", "10",
                                f"https://{self.cfg.deep_host}/ping"],
                               capture_output=True, text=True)
            self.assertEqual((r.returncode, r.stdout), (0, "pong"), r.stderr)
        with self.subTest(client="plain http"):
            with urllib.request.urlopen(f"http://{self.cfg.app_host}/ping", timeout=10) as r:
                self.assertEqual(r.read(), b"pong")
        # Verification is real: the certificate does not name the bare address.
        with self.subTest(client="python", host="127.0.0.1"):
            with self.assertRaises(urllib.error.URLError) as caught:
                urllib.request.urlopen("https://127.0.0.1/ping", context=ctx, timeout=10)
            self.assertIsInstance(caught.exception.reason, ssl.SSLCertVerificationError)

    def test_request_log_keeps_method_host_path_query_and_body(self):
        self.platform.route("POST", self.cfg.app_host, "/echo",
                            lambda req: harness.Response(200, {"got": req.json()}))
        req = urllib.request.Request(f"https://{self.cfg.app_host}/echo?a=1&b=",
                                     data=b'{"x": 2}', method="POST",
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=10) as r:
            self.assertEqual(r.read(), b'{"got": {"x": 2}}')
        (seen,) = self.platform.requests(path="/echo")
        self.assertEqual((seen.scheme, seen.method, seen.host, seen.query, seen.body),
                         ("https", "POST", self.cfg.app_host, "a=1&b=", b'{"x": 2}'))
        self.assertEqual(seen.params, {"a": ["1"], "b": [""]})

    def test_closing_the_window_ends_the_browser_and_screenshots_work(self):
        self.platform.serve(self.cfg.app_host, "/titled",
                            body="<title>harness-close</title><p>close me</p>")
        browser = self.start_minibrowser(f"https://{self.cfg.app_host}/titled")
        win = self.display.wait_for_window("harness-close", alive=browser.death_reason)
        self.assertEqual(win["pid"], browser.pid)

        shot = self.display.screenshot(os.path.join(self.rundir, "check.png"))
        self.assertIsNotNone(shot, "import (ImageMagick) could not take a screenshot")
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

        self.display.close_window("harness-close")
        self.assertEqual(browser.wait_exit(15), 0)


if __name__ == "__main__":
    harness.main()
