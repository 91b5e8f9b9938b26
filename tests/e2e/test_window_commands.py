"""Window and navigation commands on real windows: sizes, ops, opened windows,
second instances, and the gate and ready checks."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import procs  # noqa: E402
from harness.display import SCREEN  # noqa: E402
from win_steps import StepsCase, call, query, rejected, resolved, size  # noqa: E402

MAIN_TITLE = "Wendle"
PLATFORM_NAME = "\u0632\u0648\u0631\u0648\u06cc"
NOT_OWN_GATE = rejected("gate: not the application's own page")
NOT_OWN_READY = rejected("ready: not the application's own page")


class WindowCommandsTest(StepsCase):
    def window_titled(self, title, prog):
        return self.display.wait_for_window(title, alive=prog.death_reason)

    def titled(self, title):
        return [w for w in self.display.windows() if w["title"] == title]

    def assert_centred(self, report, name):
        pos, outer = report[name + "Pos"]["value"], report[name + "Outer"]["value"]
        cx, cy = pos["x"] + outer["width"] / 2, pos["y"] + outer["height"] / 2
        # The frame's title bar and borders shift it by a few pixels at most.
        self.assertLess(abs(cx - SCREEN[0] / 2), 40, (pos, outer))
        self.assertLess(abs(cy - SCREEN[1] / 2), 40, (pos, outer))

    def test_size_clamps_on_an_opened_window_and_the_main_window_keeps_its_minimum(self):
        child_url = self.app_url("/app/win/child-a?x=1")
        self.serve_steps(self.cfg.app_host, "/app/win/child-a", "child", [
            query("initial", "plugin:window|inner_size", until=size(900, 700)),
            query("title", "plugin:window|title"),
            call("size", "zorvi_window_ctl", {"op": "size", "width": 100, "height": 100}),
            query("small", "plugin:window|inner_size", until=size(320, 240)),
            {"sleep": 500},
            query("smallPos", "plugin:window|outer_position"),
            query("smallOuter", "plugin:window|outer_size"),
            {"report": "sized"},
        ])
        prog = self.start_main([
            call("open", "zorvi_open_window", {"url": child_url, "label": "zorvi-battle-a",
                                               "title": "Battle A", "width": 900, "height": 700}),
            query("wasMaximized", "plugin:window|is_maximized", until=True),
            {"gate": "resize-main"},
            call("size", "zorvi_window_ctl", {"op": "size", "width": 100, "height": 100}),
            query("maximized", "plugin:window|is_maximized", until=False),
            query("inner", "plugin:window|inner_size", until=size(480, 360)),
            {"report": "resized"},
        ])
        child = self.wait_report("child sized", prog=prog)
        self.assertEqual(child["early"]["panelUrl"], self.cfg.panel_url)
        self.assertEqual(child["early"]["bootLangType"], "undefined")
        self.assertEqual(child["initial"], resolved(size(900, 700)))
        self.assertEqual(child["title"], resolved("Battle A"))
        self.assertEqual(child["size"], resolved(None))
        self.assertEqual(child["small"], resolved(size(320, 240)))
        self.assert_centred(child, "small")
        managed = self.titled("Battle A")
        self.assertEqual([(w["width"], w["height"], w["pid"]) for w in managed], [(320, 240, prog.pid)])

        self.open_gate("resize-main")
        main = self.wait_report("main resized", prog=prog)
        self.assertEqual(main["open"], resolved(None))
        self.assertEqual(main["wasMaximized"], resolved(True))
        self.assertEqual(main["size"], resolved(None))
        self.assertEqual(main["maximized"], resolved(False))
        self.assertEqual(main["inner"], resolved(size(480, 360)))
        (window,) = self.titled(MAIN_TITLE)
        self.assertEqual((window["width"], window["height"]), (480, 360))

    def test_each_op_changes_the_calling_window(self):
        def ops(op, tag="", **sizes):
            return call(op + tag, "zorvi_window_ctl", {"op": op, **sizes})

        self.serve_steps(self.cfg.app_host, "/app/win/child-b", "child", [
            ops("frameless"), query("decoratedOff", "plugin:window|is_decorated", until=False),
            ops("framed"), query("decoratedOn", "plugin:window|is_decorated", until=True),
            ops("maximize"), query("maximizedOn", "plugin:window|is_maximized", until=True),
            ops("size", width=640, height=480, tag="1"),
            query("maximizedOff", "plugin:window|is_maximized", until=False),
            query("afterMaximize", "plugin:window|inner_size", until=size(640, 480)),
            ops("fullscreen"), query("fullscreenOn", "plugin:window|is_fullscreen", until=True),
            ops("size", tag="2"),
            query("fullscreenOff", "plugin:window|is_fullscreen", until=False),
            query("afterFullscreen", "plugin:window|inner_size", until=size(1280, 800)),
            {"sleep": 500},
            query("afterFullscreenPos", "plugin:window|outer_position"),
            query("afterFullscreenOuter", "plugin:window|outer_size"),
            ops("size", width=10000, height=10000, tag="3"),
            ops("front"), query("focused", "plugin:window|is_focused", until=True),
            ops("Size"), ops("minimize"), ops(""),
            {"report": "ops"},
            {"gate": "close"},
            ops("close"),
            {"sleep": 3000},
            {"report": "still open"},
        ])
        prog = self.start_main([
            call("open", "zorvi_open_window", {"url": self.app_url("/app/win/child-b"),
                                               "label": "private-ops", "title": "Ops"}),
        ])
        got = self.wait_report("child ops", timeout=60, prog=prog)
        for name in ("frameless", "framed", "maximize", "size1", "fullscreen", "size2", "size3", "front"):
            with self.subTest(op=name):
                self.assertEqual(got[name], resolved(None))
        for name, value in [("decoratedOff", False), ("decoratedOn", True), ("maximizedOn", True),
                            ("maximizedOff", False), ("afterMaximize", size(640, 480)),
                            ("fullscreenOn", True), ("fullscreenOff", False),
                            ("afterFullscreen", size(1280, 800)), ("focused", True)]:
            with self.subTest(state=name):
                self.assertEqual(got[name], resolved(value))
        self.assert_centred(got, "afterFullscreen")
        for op in ("Size", "minimize", ""):
            with self.subTest(op=op):
                self.assertEqual(got[op], rejected("zorvi_window_ctl: unknown op"))

        self.assertEqual(len(self.titled("Ops")), 1)
        self.open_gate("close")
        deadline = time.monotonic() + 10
        while self.titled("Ops") and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.titled("Ops"), [], "the window did not close")
        self.assertFalse(self.platform.reports("child still open"))
        self.assertTrue(prog.running(), "closing an opened window ended the program")

    def test_open_window_reuses_a_label_and_gives_the_default_label_no_commands(self):
        self.serve_steps(self.cfg.app_host, "/app/win/child-c", "reused", [{"report": "loaded"}])
        self.serve_steps(self.cfg.app_host, "/app/win/plain", "plain", [
            call("version", "plugin:app|version"),
            call("ready", "zorvi_app_ready"),
            call("ctl", "zorvi_window_ctl", {"op": "framed"}),
            {"report": "done"},
        ])
        self.serve_steps(self.cfg.app_host, "/app/win/untitled", "untitled", [
            query("title", "plugin:window|title"),
            {"report": "done"},
        ])
        first = {"url": self.app_url("/app/win/child-c?n=1"), "label": "zorvi-battle-c",
                 "title": "Battle C", "width": 700, "height": 500}
        prog = self.start_main([
            call("first", "zorvi_open_window", first),
            {"gate": "second"},
            call("again", "zorvi_open_window", {"url": self.app_url("/app/win/child-c?n=2"),
                                                "label": "zorvi-battle-c", "title": "Other",
                                                "width": 1000, "height": 900}),
            call("plain", "zorvi_open_window", {"url": self.app_url("/app/win/plain"), "label": " /.. "}),
            call("untitled", "zorvi_open_window", {"url": self.app_url("/app/win/untitled"),
                                                   "label": "private-untitled", "title": ""}),
            call("http", "zorvi_open_window", {"url": f"http://{self.cfg.app_host}/app/win/plain"}),
            call("foreign", "zorvi_open_window", {"url": f"https://{harness.FOREIGN_HOST}/app/win/plain"}),
            call("relative", "zorvi_open_window", {"url": "/app/win/plain"}),
            {"report": "opened"},
        ])
        self.wait_report("reused loaded", prog=prog)
        battle = self.window_titled("Battle C", prog)
        self.open_gate("second")
        main = self.wait_report("main opened", prog=prog)
        self.assertEqual(main["first"], resolved(None))
        self.assertEqual(main["again"], resolved(None))
        self.assertEqual(main["plain"], resolved(None))
        self.assertEqual(main["http"], rejected("zorvi_open_window: foreign host refused"))
        self.assertEqual(main["foreign"], rejected("zorvi_open_window: foreign host refused"))
        self.assertEqual(main["relative"], rejected("zorvi_open_window: bad address"))

        # The second call only brought the first window forward.
        (again,) = self.titled("Battle C")
        self.assertEqual((again["id"], again["width"], again["height"]), (battle["id"], 700, 500))
        self.assertEqual(self.titled("Other"), [])
        loads = [r.query for r in self.platform.requests(path="/app/win/child-c")]
        self.assertEqual(loads, ["n=1"])

        # No label (nothing usable left): "zorvi-game", the platform's name, no commands.
        plain = self.wait_report("plain done", prog=prog)
        self.window_titled(PLATFORM_NAME, prog)
        self.assertEqual(plain["version"], rejected("Command plugin:app|version not allowed by ACL"))
        self.assertEqual(plain["ready"], rejected("Command zorvi_app_ready not allowed by ACL"))
        self.assertEqual(plain["ctl"], rejected("Command zorvi_window_ctl not allowed by ACL"))
        self.assertEqual(self.wait_report("untitled done", prog=prog)["title"], resolved(""))

    def test_gate_and_ready_answer_only_the_main_window_on_the_panel_host(self):
        checks = [call("gateOpen", "zorvi_gate_open"), call("gateShow", "zorvi_gate_show"),
                  call("ready", "zorvi_app_ready")]
        second = f"https://{self.cfg.second_host}/app/win/gate"
        self.serve_steps(self.cfg.app_host, "/app/win/gate-child", "child", [*checks, {"report": "gate"}])
        self.serve_steps(self.cfg.second_host, "/app/win/gate", "elsewhere", [*checks, {"report": "gate"}])
        prog = self.start_main([
            *checks,
            call("open", "zorvi_open_window", {"url": self.app_url("/app/win/gate-child"),
                                               "label": "zorvi-battle-g"}),
            {"report": "gate"},
            {"gate": "leave"},
            {"navigate": second},
        ])
        main = self.wait_report("main gate", prog=prog)
        self.assertEqual((main["gateOpen"], main["gateShow"], main["ready"]),
                         (resolved(None), resolved(None), resolved(None)))
        child = self.wait_report("child gate", prog=prog)
        self.assertEqual((child["gateOpen"], child["gateShow"], child["ready"]),
                         (NOT_OWN_GATE, NOT_OWN_GATE, NOT_OWN_READY))
        self.open_gate("leave")
        elsewhere = self.wait_report("elsewhere gate", prog=prog)
        self.assertEqual(elsewhere["href"], second)
        self.assertEqual((elsewhere["gateOpen"], elsewhere["gateShow"], elsewhere["ready"]),
                         (NOT_OWN_GATE, NOT_OWN_GATE, NOT_OWN_READY))

    def test_open_app_window_starts_a_second_instance_on_the_address(self):
        deep = self.app_url("/app/win/second?instance=2")
        self.serve_steps(self.cfg.app_host, "/app/win/second", "second", [{"report": "started"}])
        prog = self.start_main([
            call("other", "zorvi_open_app_window", {"url": f"http://{self.cfg.app_host}/app/win/second"}),
            call("bad", "zorvi_open_app_window", {"url": "app/win/second"}),
            call("start", "zorvi_open_app_window", {"url": deep}),
            {"report": "started"},
        ])
        main = self.wait_report("main started", prog=prog)
        self.assertEqual(main["other"], rejected("foreign host refused"))
        self.assertEqual(main["bad"], rejected("bad address"))
        self.assertEqual(main["start"], resolved(None))

        second = self.wait_report("second started", timeout=30, prog=prog)
        self.assertEqual(second["href"], deep)
        self.assertEqual(second["early"]["panelUrl"], deep, "the deep link is the second start address")
        self.assertEqual(self.platform.requests(path="/app/win/second")[0].query, "instance=2")

        deadline = time.monotonic() + 20
        while len(self.titled(MAIN_TITLE)) < 2 and time.monotonic() < deadline:
            time.sleep(0.1)
        pids = sorted({w["pid"] for w in self.titled(MAIN_TITLE)})
        self.assertEqual(len(pids), 2, self.display.windows())
        (child_pid,) = [p for p in pids if p != prog.pid]
        self.assertEqual(procs.parent(child_pid), prog.pid)
        self.assertEqual(os.path.realpath(f"/proc/{child_pid}/exe"), os.path.realpath(self.cfg.binary))
        self.assertEqual((procs.command_line(child_pid) or [])[1:], [deep.encode()])


if __name__ == "__main__":
    harness.main()
