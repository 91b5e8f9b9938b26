"""The page script in the real webview: speech messages, the launcher guard and
the catalogue install bridge."""

import os
import stat
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from win_steps import StepsCase  # noqa: E402

FAKE_SPD_SAY = """#!/bin/sh
# Records its arguments, one call per line, fields separated by US (0x1f).
out="$(dirname "$0")/spd-say.calls"
first=1
for a in "$@"; do
  if [ $first = 1 ]; then first=0; else printf '\\037' >> "$out"; fi
  printf '%s' "$a" >> "$out"
done
printf '\\n' >> "$out"
"""


class PageScriptTest(StepsCase):
    def fake_speech_tool(self):
        """A directory holding a fake spd-say, to put first on PATH."""
        bin_dir = os.path.join(self.rundir, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        tool = os.path.join(bin_dir, "spd-say")
        with open(tool, "w") as f:
            f.write(FAKE_SPD_SAY)
        os.chmod(tool, os.stat(tool).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
        return bin_dir, os.path.join(bin_dir, "spd-say.calls")

    def speech_calls(self, path):
        try:
            with open(path, encoding="utf-8") as f:
                return [line.rstrip("\n").split("\x1f") for line in f]
        except FileNotFoundError:
            return []

    def test_pings_get_a_pong_only_on_trusted_origins_and_speech_reaches_spd_say(self):
        bin_dir, calls = self.fake_speech_tool()
        frame_path = "/app/win/tts_frame.html"
        frames = {"second": f"https://{self.cfg.second_host}{frame_path}",
                  "deep": f"https://{self.cfg.deep_host}{frame_path}",
                  "foreign": f"https://{harness.FOREIGN_HOST}{frame_path}"}
        self.platform.serve("*", frame_path, file="app/win/tts_frame.html")
        self.platform.serve(self.cfg.app_host, harness.PANEL_PATH, file="app/win/tts.html",
                            vars={"FRAMES": frames})
        prog = self.start_program(env={"PATH": bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")})

        top = self.wait_report("tts", prog=prog)
        self.assertEqual(top, {"desktop": True, "ownPong": True})
        for name, trusted in (("second", True), ("deep", True), ("foreign", False)):
            with self.subTest(frame=name):
                report = self.wait_report("frame " + name, prog=prog)
                self.assertEqual(report["pong"], trusted, report)

        deadline = time.monotonic() + 10
        while not any("salam donya" in call[-1] for call in self.speech_calls(calls)):
            if time.monotonic() > deadline:
                self.fail(f"spd-say never got the text; calls: {self.speech_calls(calls)}")
            time.sleep(0.1)
        spoken = [c for c in self.speech_calls(calls) if "salam donya" in c[-1]]
        self.assertEqual(spoken[0][-1], "salam donya", "the bridge trims the text")
        self.assertIn("-r", spoken[0])

    def test_launcher_guard_sends_the_window_back_and_stops_after_three_bounces(self):
        self.platform.serve(self.cfg.app_host, harness.PANEL_PATH, file="app/win/guard_panel.html")
        self.platform.serve(self.cfg.app_host, "/", file="app/win/guard_launcher.html")
        prog = self.start_program()

        stayed = self.wait_report("launcher stayed", timeout=40, prog=prog)
        self.assertEqual(stayed["href"], f"https://{self.cfg.app_host}/")
        self.assertEqual(stayed["record"]["n"], 3)
        self.assertEqual(stayed["scopeTarget"], "function")
        panel_loads = self.platform.requests(host=self.cfg.app_host, path=harness.PANEL_PATH)
        launcher_loads = self.platform.requests(host=self.cfg.app_host, path="/")
        # The first page, then one return per bounce; the fourth visit stays.
        self.assertEqual(len(panel_loads), 4, self.platform.summary())
        self.assertEqual(len(launcher_loads), 4, self.platform.summary())
        self.assertTrue(all(r.query == harness.PANEL_QUERY for r in panel_loads))
        self.assertLess(panel_loads[-1].time - panel_loads[0].time, 15)

    def test_catalogue_bridge_answers_lists_installs_and_refuses_foreign_addresses(self):
        home = os.path.join(self.rundir, "home")
        apps_dir = os.path.join(home, "Applications")
        os.makedirs(apps_dir)
        installed = os.path.join(apps_dir, "Game-1.2.AppImage")
        with open(installed, "wb") as f:
            f.write(b"\x7fELF fake")
        os.chmod(installed, 0o755)

        payload = bytes((i * 131 + 7) % 251 for i in range(3 * 1024 * 1024 + 5))
        self.platform.serve(self.cfg.app_host, "/files/Tool-2.0.AppImage", body=payload,
                            content_type="application/octet-stream")
        domain = self.cfg.domain
        requests = [
            [{"op": "hello"}, "hello", None],
            [{"op": "installed", "id": 7}, "installed", None],
            [{"op": "install", "key": "foreign", "url": f"https://{harness.FOREIGN_HOST}/x.AppImage"},
             "state", "failed"],
            [{"op": "install", "key": "http", "url": f"http://dl.{domain}/x.AppImage"}, "state", "failed"],
            [{"op": "install", "key": "port", "url": f"https://dl.{domain}:8443/x.AppImage"}, "state", "failed"],
            [{"op": "install", "key": "real", "url": "/files/Tool-2.0.AppImage", "size": len(payload),
              "kind": "appimage"}, "state", "installed"],
        ]
        page = "/app/tirvak-desktop"
        self.platform.serve(self.cfg.app_host, page, file="app/win/catalogue.html",
                            vars={"REQUESTS": requests},
                            headers={"Set-Cookie": "zv_session=abc; Secure; Path=/"})
        prog = self.start_program(self.app_url(page + "?from=test"), env={"HOME": home})

        got = self.wait_report("catalogue", timeout=90, prog=prog)
        self.assertEqual(got["unasked"], {"zorviTirvakReply": 1, "op": "hello", "ok": True})
        hello, listing, foreign, http, port, real = got["answers"]
        self.assertEqual(hello, {"zorviTirvakReply": 1, "op": "hello", "ok": True})
        self.assertEqual(listing["id"], 7)
        self.assertEqual([a.get("key") for a in listing["apps"]], ["Game-1.2.AppImage"], listing)
        for reply, key in ((foreign, "foreign"), (http, "http"), (port, "port")):
            with self.subTest(key=key):
                self.assertEqual(reply, {"zorviTirvakReply": 1, "op": "state", "key": key,
                                         "state": "failed", "reason": "not a Zorvi address"})
        self.assertEqual(self.platform.requests(host=harness.FOREIGN_HOST), [])

        # A real download: with the page's cookie, to the program in chunks, installed.
        self.assertEqual(real["state"], "installed", got["all"])
        (download,) = self.platform.requests(path="/files/Tool-2.0.AppImage")
        self.assertIn("zv_session=abc", download.headers.get("Cookie", ""))
        states = [r["state"] for r in got["all"] if r.get("key") == "real" and r["op"] == "state"]
        self.assertEqual(states, ["downloading", "verifying", "installing", "installed"])
        last = [r for r in got["all"] if r.get("key") == "real" and r["op"] == "progress"][-1]
        self.assertEqual((last["received"], last["total"], last["rate"]), (len(payload), len(payload), 0))
        with open(real["path"], "rb") as f:
            self.assertEqual(f.read(), payload)


if __name__ == "__main__":
    harness.main()
