"""The command bridge as pages use it: answers, refusals, forged and malformed messages."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def resolved(value):
    return {"kind": "resolved", "value": value, "type": type_of(value)}


def rejected(text):
    return {"kind": "rejected", "error": text, "type": "string"}


def type_of(value):
    return {bool: "boolean", str: "string", int: "number", float: "number"}.get(
        type(value), "object")


def refusal(outcome):
    """The error text when the bridge turned a raw post away, else None.

    The raw handler may answer by rejecting its promise or with a reply that
    carries only an error ({"err": text}), which the page API turns into a
    rejection; both are refusals. A result, silence or an empty text is not.
    """
    if outcome.get("kind") == "rejected" and outcome.get("type") == "string":
        text = outcome["error"]
    elif outcome.get("kind") == "resolved" and isinstance(outcome.get("value"), str):
        try:
            reply = json.loads(outcome["value"])
        except ValueError:
            return None
        if not isinstance(reply, dict) or "ok" in reply or not isinstance(reply.get("err"), str):
            return None
        text = reply["err"]
    else:
        return None
    return text if text.strip() and "[object" not in text else None


class BridgeTest(harness.E2ETestCase):
    def run_panel(self, page, **vars):
        self.platform.serve(self.cfg.app_host, harness.PANEL_PATH, file=page, vars=vars)
        return self.start_program()

    def test_commands_answer_or_are_refused_with_the_shell_texts(self):
        calls = [
            (("plugin:app|version", None), resolved("1.1.0")),
            (("plugin:app|name", {}), resolved("Zorvi-wendle")),
            (("plugin:window|title", None), resolved("Wendle")),
            # A name the capability does not list is refused before any handler;
            # a granted name without a handler is unknown to the program.
            (("no_such_cmd", {}), rejected("Command no_such_cmd not allowed by ACL")),
            (("rimo_devtools", {}), rejected("Command rimo_devtools not found")),
            # A core window command outside the grant: pages cannot close windows that way.
            (("plugin:window|close", {}), rejected("Command plugin:window|close not allowed by ACL")),
            # Wrong argument kinds are the shell's argument error, not the end of the program.
            (("plugin:window|monitor_from_point", {"x": "a", "y": 1}),
             rejected("invalid args `x` for command `plugin:window|monitor_from_point`: "
                      "invalid type: string, expected a number")),
            (("plugin:window|monitor_from_point", {"x": 1, "y": [2]}),
             rejected("invalid args `y` for command `plugin:window|monitor_from_point`: "
                      "invalid type: array, expected a number")),
            (("plugin:app|version", None), resolved("1.1.0")),
        ]
        prog = self.run_panel("app/calls.html", CALLS=[list(call) for call, _ in calls])
        results = self.wait_report("calls", prog=prog)
        for (call, expected), got in zip(calls, results, strict=True):
            with self.subTest(cmd=call[0]):
                self.assertEqual(got, expected)
        self.assertTrue(prog.running(), "the program ended")

    def test_access_depends_on_the_page_origin(self):
        cfg = self.cfg
        refused = rejected("Command plugin:app|version not allowed by ACL")
        # The main window walks from the panel page through these pages in order.
        chain = [
            (f"https://{harness.FOREIGN_HOST}", refused),
            (f"https://{cfg.domain}", refused),             # the bare domain is not granted
            (f"http://{cfg.app_host}", refused),            # the panel host over plain http
            (f"https://{cfg.deep_host}", resolved("1.1.0")),  # any depth below the domain
            (f"https://{cfg.second_host}", resolved("1.1.0")),
            (f"https://{cfg.app_host}", resolved("1.1.0")),  # back home after the foreign pages
        ]
        self.platform.serve("*", "/acl_probe.html", file="common/acl_probe.html", vars={"CHAIN": []})
        prog = self.run_panel("common/acl_probe.html",
                              CHAIN=[origin + "/acl_probe.html" for origin, _ in chain])
        panel = self.wait_report(f"probe https://{cfg.app_host}", prog=prog)
        self.assertEqual(panel["version"], resolved("1.1.0"))
        self.wait_report("probe done", timeout=40, prog=prog)
        seen = {r.name: r.data for r in self.platform.reports() if r.name.startswith("probe ")}
        for origin, expected in chain:
            with self.subTest(origin=origin):
                report = seen.get("probe " + origin)
                self.assertIsNotNone(report, f"no report from {origin}: {sorted(seen)}")
                self.assertEqual(report["version"], expected)

    def test_a_foreign_frame_cannot_run_commands_through_the_raw_handler(self):
        prog = self.run_panel("app/iframe_top.html")
        frame = self.wait_report("frame", timeout=30, prog=prog)
        top = self.wait_report("top", timeout=40, prog=prog)

        # The attack surface is real: the frame sees the handler, not the page API.
        self.assertEqual((frame["handler"], frame["shell"], frame["internals"]),
                         ("object", "undefined", "undefined"))
        for attempt, outcome in frame["results"].items():
            with self.subTest(attempt=attempt):
                self.assertIsNotNone(refusal(outcome), outcome)
                self.assertNotIn("1.1.0", json.dumps(outcome))

        self.assertEqual((top["listening"], top["emitted"], top["frameDone"]),
                         ("resolved", "resolved", True))
        self.assertEqual(top["control"], [{"event": "control", "payload": 7},
                                          {"event": "control", "payload": 8}])
        self.assertEqual(top["pwn"], [], "a forged emit reached the page")

    def test_malformed_messages_are_answered_and_the_program_survives(self):
        prog = self.run_panel("app/bad_input.html")
        report = self.wait_report("bad input", timeout=50, prog=prog)
        for name, outcome in report["results"].items():
            with self.subTest(case=name):
                self.assertIsNotNone(refusal(outcome), outcome)
                if not name.startswith("raw:"):
                    # Through the page API every refusal is a rejection.
                    self.assertEqual(outcome["kind"], "rejected", outcome)
        self.assertEqual(report["after"], resolved("1.1.0"))
        self.assertTrue(prog.running(), prog.death_reason())


if __name__ == "__main__":
    harness.main()
