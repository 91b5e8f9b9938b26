"""The helpers of the shell's page API on the real program: each answers as the
shell answers the command it stands for."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from win_steps import rejected, resolved  # noqa: E402

TITLE = "Wendle"


class PageApiTest(harness.E2ETestCase):
    def test_one_helper_of_each_member_gives_the_shells_answer(self):
        cases = [
            (("window", "title", []), ("plugin:window|title", {}), resolved(TITLE)),
            (("webview", "getAllWebviews", []), ("plugin:webview|get_all_webviews", {}),
             resolved([{"label": "main", "windowLabel": "main"}])),
            (("path", "basename", ["/tmp/x/report.txt", ".txt"]),
             ("plugin:path|basename", {"path": "/tmp/x/report.txt", "ext": ".txt"}), resolved("report")),
            (("menu", "new", ["Menu", {}]), ("plugin:menu|new", {"kind": "Menu", "options": {}}),
             rejected("plugin:menu|new is not supported")),
            (("image", "size", [1]), ("plugin:image|size", {"rid": 1}),
             rejected("plugin:image|size is not supported")),
            (("tray", "getById", ["main"]), ("plugin:tray|get_by_id", {"id": "main"}),
             rejected("plugin tray not found")),
        ]
        calls = [[*helper, *command] for helper, command, _ in cases]
        self.platform.serve(self.cfg.app_host, harness.PANEL_PATH, file="app/page_api.html",
                            vars={"CALLS": calls})
        prog = self.start_program()
        results = self.wait_report("page api", timeout=30, prog=prog)
        self.assertEqual(len(results), len(cases))
        for (helper, command, expected), got in zip(cases, results):
            with self.subTest(helper=".".join(helper[:2])):
                self.assertEqual(got["helper"], expected)
                self.assertEqual(got["invoke"], got["helper"], command[0])


if __name__ == "__main__":
    harness.main()
