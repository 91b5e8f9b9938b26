#!/usr/bin/env python3
"""Memory that opened and closed windows leave in the UI process (figures only).

    python3 bench/window_bench.py --binary build/zorvi-wendle [--rounds N]
        [--heaptrack FILE]   (runs the program under heaptrack, writing FILE.zst)

Two profiles of different round counts show what the extra windows left:
    heaptrack_print -f B.zst -d A.zst --flamegraph-cost-type leaked -F stacks.txt
bench_bare_windows does the same with bare WebKitGTK windows, for comparison.

Runs inside the end-to-end harness (namespaces, a fake platform, Xvfb). The
main window's page opens windows with `zorvi_open_window` in rounds of 160
(at most 8 at a time); each window's page closes it with `zorvi_window_ctl`
"close" once loaded. After each round, with every child window gone, prints
the UI process's RSS and how many web processes it has; at the end, the
growth per window after the first round (the warm-up).
"""

import os
import sys
import time

from benchlib import harness, option, page
from harness import procs

option("--rounds", "ZORVI_BENCH_ROUNDS", "6")
option("--heaptrack", "ZORVI_BENCH_HEAPTRACK", path=True)

PER_ROUND, PARALLEL = int(os.environ.get("ZORVI_BENCH_PER_ROUND", "160")), 8  # windows a round, at once
SETTLE_S = 3


def web_processes(pid):
    return sum(1 for child, _ in procs.children(pid)
               if any(b"WebKitWebProcess" in a for a in procs.command_line(child) or []))


class Bench(harness.E2ETestCase):
    def test_figures(self):
        rounds = int(os.environ["ZORVI_BENCH_ROUNDS"])
        child = f"https://{self.cfg.app_host}/app/wendle/bench-child"
        self.platform.serve(self.cfg.app_host, harness.PANEL_PATH,
                            body=page("window_rounds.html", ROUNDS=rounds, PER_ROUND=PER_ROUND,
                                      PARALLEL=PARALLEL, CHILD=child))
        self.platform.serve(self.cfg.app_host, "/app/wendle/bench-child", body=page("window_child.html"))
        profile = os.environ.get("ZORVI_BENCH_HEAPTRACK")
        if profile:  # a heap profile instead of honest RSS figures
            # Every slice a malloc of its own, so GLib's slice cache does not
            # look like memory we keep, and WebKit on the system allocator
            # (Malloc=1), so that its own allocations are seen too.
            prog = self._start(["/usr/bin/heaptrack", "-o", profile, self.cfg.binary],
                               {"G_SLICE": "always-malloc", "Malloc": "1"})
        else:
            prog = self.start_program()
        self.wait_report("ready", timeout=60, prog=prog)
        time.sleep(SETTLE_S)
        rss = [procs.status_kib(prog.pid, "VmRSS")]
        print(f"start    RSS {rss[0] / 1024:8.1f} MiB   web processes {web_processes(prog.pid)}",
              file=sys.stderr, flush=True)
        for r in range(rounds):
            started = time.monotonic()
            self.platform.serve(self.cfg.app_host, f"/__gate/round-{r}", body="go",
                                content_type="text/plain")
            got = self.wait_report(f"round-{r}", timeout=600, prog=prog)
            if got["failures"]:
                raise AssertionError(f"round {r}: {got['failures'][:3]}")
            deadline = time.monotonic() + 60
            while any(w["title"] == "bench child" for w in self.display.windows()):
                if time.monotonic() > deadline:
                    raise AssertionError("child windows still open 60 s after their round")
                time.sleep(0.2)
            took = time.monotonic() - started
            time.sleep(SETTLE_S)
            rss.append(procs.status_kib(prog.pid, "VmRSS"))
            print(f"round {r + 1}  RSS {rss[-1] / 1024:8.1f} MiB   web processes "
                  f"{web_processes(prog.pid)}   {took:5.1f} s", file=sys.stderr, flush=True)
        if rounds >= 2:
            windows = PER_ROUND * (rounds - 1)
            print(f"after the first round: {(rss[-1] - rss[1]) / windows:.2f} KiB per window "
                  f"({windows} windows, {(rss[-1] - rss[1]) / 1024:.1f} MiB)", file=sys.stderr, flush=True)
        print(f"peak RSS {procs.status_kib(prog.pid, 'VmHWM') / 1024:.1f} MiB", file=sys.stderr, flush=True)


if __name__ == "__main__":
    harness.main()
