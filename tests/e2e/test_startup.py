"""Start-up: the main window, its first page, the page globals, closing."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness.display import SCREEN  # noqa: E402

TITLE = "Wendle"


class StartupTest(harness.E2ETestCase):
    def setUp(self):
        super().setUp()
        self.serve_probe(self.cfg.app_host)

    def serve_probe(self, host):
        # Panel and deep-link pages are the same probe page.
        for path in (harness.PANEL_PATH, "/app/other"):
            self.platform.serve(host, path, file="app/startup.html")

    def start(self, *args, env=None):
        prog = self.start_program(*args, env=env)
        early = self.wait_report("early", prog=prog)
        return prog, early

    def test_main_window_opens_maximised_on_the_panel_page(self):
        prog, early = self.start()
        window = self.wait_report("window", prog=prog)

        first = self.platform.requests()[0]
        self.assertEqual((first.scheme, first.method, first.host, first.path, first.query),
                         ("https", "GET", self.cfg.app_host, harness.PANEL_PATH,
                          harness.PANEL_QUERY))
        self.assertEqual(early, {
            "panelUrlType": "string", "panelUrl": self.cfg.panel_url,
            "bootLangType": "string", "bootLang": "",
            "shell": "object", "href": self.cfg.panel_url,
        })

        self.assertEqual(window["maximized"], {"kind": "resolved", "value": True,
                                               "type": "boolean"})
        self.assertEqual(window["title"]["value"], TITLE, window["title"])
        size = window["innerSize"]
        self.assertEqual(size["kind"], "resolved", size)
        width, height = size["value"]["width"], size["value"]["height"]
        self.assertGreater(width, 1280)
        self.assertGreater(height, 800)
        self.assertLessEqual(width, SCREEN[0])
        self.assertLessEqual(height, SCREEN[1])
        # The page itself is laid out at that size, not just reported so.
        self.assertGreater(window["css"]["width"] * window["devicePixelRatio"], 1280)
        self.assertGreater(window["css"]["height"] * window["devicePixelRatio"], 800)

        managed = self.display.wait_for_window(TITLE, alive=prog.death_reason)
        self.assertEqual(managed["pid"], prog.pid)
        self.assertGreater(managed["width"], 1280)

    def test_shared_sign_in_off_is_logged_and_the_start_address_opens(self):
        prog, early = self.start(env={"ZORVI_SHARED_SIGNIN": "0"})
        self.assertEqual(early["href"], self.cfg.panel_url)
        self.assertIn("[zorvi-signin] start: off", prog.stderr().splitlines())

    def test_frames_get_neither_the_globals_nor_the_page_api(self):
        prog, _ = self.start()
        self.assertEqual(self.wait_report("frame", prog=prog), {
            "panelUrlType": "undefined", "bootLangType": "undefined",
            "shell": "undefined", "internals": "undefined"})

    def test_boot_language_comes_from_the_locale_variables(self):
        cases = [
            ({"LC_MESSAGES": "C.UTF-8", "LANG": "de_DE.UTF-8"}, "de"),
            ({"LC_ALL": "fa_IR.UTF-8", "LC_MESSAGES": "en_US.UTF-8", "LANG": "de_DE.UTF-8"}, "fa"),
            ({"LANG": "FA"}, "fa"),
            ({"LANGUAGE": "fr", "LANG": "fil_PH"}, ""),
        ]
        unset = {"LC_ALL": None, "LC_MESSAGES": None, "LANGUAGE": None, "LANG": None}
        for env, expected in cases:
            with self.table_case(env=env):
                self.serve_probe(self.cfg.app_host)
                _, early = self.start(env={**unset, **env})
                self.assertEqual((early["bootLangType"], early["bootLang"]),
                                 ("string", expected))
                self.assertEqual(early["panelUrl"], self.cfg.panel_url)

    def test_first_argument_on_the_panel_host_is_the_start_address(self):
        app, panel = self.cfg.app_host, self.cfg.panel_url
        # (arguments, expected start address, path?query the platform must see)
        cases = [
            ([f"https://{app}/app/other?x=1"], f"https://{app}/app/other?x=1", "/app/other?x=1"),
            ([f"https://{app.upper()}/app/other?x=2"], f"https://{app.upper()}/app/other?x=2",
             "/app/other?x=2"),
            ([f"https://{app}:443/app/other?x=3"], f"https://{app}:443/app/other?x=3",
             "/app/other?x=3"),
            ([f"http://{app}/app/other?x=4"], panel, None),
            ([f"https://{harness.FOREIGN_HOST}/app/other?x=5"], panel, None),
            ([f"https://{self.cfg.second_host}/app/other?x=6"], panel, None),
            (["not-an-address", f"https://{app}/app/other?x=7"], panel, None),
            # Blanks a launcher or a pasted link adds around the address.
            ([f" https://{app}/app/other?x=8"], f"https://{app}/app/other?x=8", "/app/other?x=8"),
            ([f"\thttps://{app}/app/other?x=9\n"], f"https://{app}/app/other?x=9",
             "/app/other?x=9"),
        ]
        panel_target = f"{harness.PANEL_PATH}?{harness.PANEL_QUERY}"
        for args, start_address, target in cases:
            with self.table_case(args=args):
                # Every host serves the probe, so a wrong first page still reports.
                self.serve_probe("*")
                _, early = self.start(*args)
                self.assertEqual(early["panelUrl"], start_address)
                self.assertEqual(early["shell"], "object")
                pages = [(r.scheme, r.host, r.target) for r in self.platform.requests()
                         if r.path in (harness.PANEL_PATH, "/app/other")]
                self.assertEqual(pages[0], ("https", app, target or panel_target))
                if target is None:
                    self.assertNotIn("/app/other", [p[2].split("?")[0] for p in pages])

    def test_closing_the_window_ends_the_program_with_exit_code_0(self):
        prog, _ = self.start()
        self.display.wait_for_window(TITLE, alive=prog.death_reason)
        self.display.close_window(TITLE)
        self.assertEqual(prog.wait_exit(15), 0, prog.stderr_tail())


if __name__ == "__main__":
    harness.main()
