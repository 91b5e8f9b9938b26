#!/usr/bin/env python3
"""Bridge and start-up figures on the real webview (figures, never a verdict).

    python3 bench/bridge_bench.py --binary build/zorvi-wendle \
        --bare build/bench/bench_bare_webview

Runs inside the end-to-end harness (namespaces, a fake platform, Xvfb):
  - the p50/p99 round trip of `plugin:app|version` through our bridge, beside
    a bare WebKit reply handler with no shell logic;
  - the time from exec to the first page script on a local page, and the UI
    process's peak RSS, beside WebKit's MiniBrowser on the same page.
"""

import sys
import time

from benchlib import harness, option, page, start_bare
from harness import procs

option("--bare", "ZORVI_BENCH_BARE", "", path=True)

ROUNDS, BLOCK, WARMUP = 200, 25, 200
STARTS = 5


class Bench(harness.E2ETestCase):
    def serve(self, path):
        self.platform.serve(self.cfg.app_host, path,
                            body=page("roundtrip.html", ROUNDS=ROUNDS, BLOCK=BLOCK, WARMUP=WARMUP))

    def launch(self, kind, url):
        if kind == "ours":
            return self.start_program(url)
        if kind == "bare":
            return start_bare(self, url)
        return self.start_minibrowser(url)

    def measure(self, kind, path):
        self.platform.reset()
        self.serve(path)
        url = f"https://{self.cfg.app_host}{path}"
        exec_ms = time.time() * 1000
        prog = self.launch(kind, url)
        first = self.wait_report("first-script", timeout=60, prog=prog)
        result = {"startup_ms": first - exec_ms}
        if kind != "minibrowser":
            result.update(self.wait_report("roundtrip", timeout=120, prog=prog))
        else:
            time.sleep(1)  # let the page settle as the others do while they measure
        result["peak_rss_mib"] = procs.status_kib(prog.pid, "VmHWM") / 1024
        prog.stop()
        return result

    def test_figures(self):
        runs = {k: [] for k in ("ours", "bare", "minibrowser")}
        for i in range(STARTS):
            for kind in runs:
                runs[kind].append(self.measure(kind, f"/app/wendle/bench{i}"))

        def median(kind, key):
            values = sorted(r[key] for r in runs[kind] if key in r)
            return values[len(values) // 2]

        ours_p50, bare_p50 = median("ours", "p50"), median("bare", "p50")
        ours_p99, bare_p99 = median("ours", "p99"), median("bare", "p99")
        lines = [
            f"round trip plugin:app|version, {ROUNDS}x{BLOCK} calls, median of {STARTS} starts:",
            f"  ours  p50 {ours_p50 * 1000:7.1f} us   p99 {ours_p99 * 1000:7.1f} us",
            f"  bare  p50 {bare_p50 * 1000:7.1f} us   p99 {bare_p99 * 1000:7.1f} us",
            f"  ratio p50 {ours_p50 / bare_p50:5.2f}x    p99 {ours_p99 / bare_p99:5.2f}x   (goal p50 <= 1.15x)",
            "exec to first page script / UI process peak RSS, median of starts:",
            f"  ours         {median('ours', 'startup_ms'):7.1f} ms   {median('ours', 'peak_rss_mib'):6.1f} MiB",
            f"  MiniBrowser  {median('minibrowser', 'startup_ms'):7.1f} ms   "
            f"{median('minibrowser', 'peak_rss_mib'):6.1f} MiB",
            f"  ratio        {median('ours', 'startup_ms') / median('minibrowser', 'startup_ms'):5.2f}x"
            f"      {median('ours', 'peak_rss_mib') / median('minibrowser', 'peak_rss_mib'):5.2f}x",
        ]
        print("\n".join(lines), file=sys.stderr, flush=True)


if __name__ == "__main__":
    harness.main()
