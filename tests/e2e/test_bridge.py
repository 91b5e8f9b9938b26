"""The command bridge as pages use it: answers, refusals, forged and malformed messages."""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import procs  # noqa: E402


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


def bridge_keys_in_memory(pid):
    """Quoted 64-digit hex texts in the writable memory of a process.

    The page API script carries the bridge key as such a text; reading it out
    of the program is the only way a test page can learn it.
    """
    pattern = re.compile(rb'"([0-9a-f]{64})"')
    found = set()
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", 0) as mem:
        for line in maps:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            name = fields[5] if len(fields) > 5 else ""
            if not fields[1].startswith("rw") or (name and name != "[heap]") or end - start > 1 << 30:
                continue
            try:
                mem.seek(start)
                data = mem.read(end - start)
            except (OSError, OverflowError, ValueError):
                continue
            found.update(m.group(1).decode() for m in pattern.finditer(data))
    return found


class BridgeTest(harness.E2ETestCase):
    def run_panel(self, page, **vars):
        self.platform.serve(self.cfg.app_host, harness.PANEL_PATH, file=page, vars=vars)
        return self.start_program()

    def serve_bridge_key(self):
        """Answers GET /__bridge_key on every host with the running program's key."""
        self.key_holder = {}

        def handler(_req):
            if "key" not in self.key_holder:
                keys = set()
                for pid in procs.descendants_running(self.key_holder["prog"].pid, self.cfg.binary):
                    keys |= bridge_keys_in_memory(pid)
                if len(keys) != 1:
                    self.key_holder["error"] = f"expected one bridge key in memory, found {len(keys)}"
                    return harness.Response(500, self.key_holder["error"])
                self.key_holder["key"] = keys.pop()
            return harness.Response(200, {"key": self.key_holder["key"]})

        self.platform.route("GET", "*", "/__bridge_key", handler)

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
            # Event names are plain texts: empty ones and quotes, backslashes or
            # line breaks in them are refused.
            (("plugin:event|listen", {"event": "", "handler": 1}), rejected("invalid event name: ")),
            (("plugin:event|emit", {"event": 'a"b'}), rejected('invalid event name: a"b')),
            (("plugin:event|emit", {"event": "a\\b"}), rejected("invalid event name: a\\b")),
            (("plugin:event|emit_to", {"target": "main", "event": "a\nb"}), rejected("invalid event name: a\nb")),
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
        self.serve_bridge_key()
        prog = self.key_holder["prog"] = self.run_panel("app/iframe_top.html")
        frame = self.wait_report("frame", timeout=30, prog=prog)
        top = self.wait_report("top", timeout=40, prog=prog)
        self.assertNotIn("error", self.key_holder)

        # The attack surface is real: the frame sees the handler, not the page API.
        self.assertEqual((frame["handler"], frame["shell"], frame["internals"]),
                         ("object", "undefined", "undefined"))
        self.assertEqual(frame["keyLength"], 64)
        for attempt, outcome in frame["results"].items():
            with self.subTest(attempt=attempt):
                self.assertIsNotNone(refusal(outcome), outcome)
                self.assertNotIn("1.1.0", json.dumps(outcome))
                if attempt.startswith(("all-zero key", "first character changed")):
                    # Keys of the right length get as far as the key check.
                    self.assertEqual(refusal(outcome), "bridge: invalid key")

        self.assertEqual((top["listening"], top["emitted"], top["frameDone"]),
                         ("resolved", "resolved", True))
        self.assertEqual(top["control"], [{"event": "control", "payload": 7},
                                          {"event": "control", "payload": 8}])
        self.assertEqual(top["pwn"], [], "a forged emit reached the page")

    def test_only_the_exact_key_opens_the_bridge(self):
        self.serve_bridge_key()
        prog = self.key_holder["prog"] = self.run_panel("app/bridge_keys.html")
        report = self.wait_report("bridge keys", timeout=40, prog=prog)
        self.assertNotIn("error", self.key_holder)
        self.assertEqual(report["keyLength"], 64)
        results = report["results"]
        # Control: a raw post with the real key does run its command.
        control = results.pop("version, right key")
        self.assertEqual((control["kind"], json.loads(control["value"])), ("resolved", {"ok": "1.1.0"}))
        # Objects' toJSON ran for the arguments, never for the message with the key.
        self.assertEqual(results.pop("toJSON on every object"), resolved("1.1.0"))
        self.assertGreater(report["toJSONCalls"], 0)
        self.assertEqual(report["keysSeen"], 0, "the page's toJSON saw the message with the key")
        for name, outcome in results.items():
            if name.startswith("nesting"):
                continue
            with self.subTest(case=name):
                self.assertEqual(refusal(outcome), "bridge: invalid key", outcome)
        self.assertEqual(report["pwn"], [], "an emit with a wrong key reached the page")
        self.assertEqual(report["after"], resolved("1.1.0"))

    def test_nesting_is_limited_for_messages_with_the_right_key(self):
        self.serve_bridge_key()
        prog = self.key_holder["prog"] = self.run_panel("app/bridge_keys.html")
        results = self.wait_report("bridge keys", timeout=40, prog=prog)["results"]
        # The whole message, its own object included, may be 256 levels deep.
        self.assertEqual(results["nesting 256"], resolved("1.1.0"))
        self.assertEqual(results["nesting 257"], rejected("bridge: message nested too deeply"))
        self.assertEqual(results["nesting 300"], rejected("bridge: message nested too deeply"))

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
