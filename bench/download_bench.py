#!/usr/bin/env python3
"""Page-to-disk throughput of a catalogue download (figures, never a verdict).

    python3 bench/download_bench.py --binary build/zorvi-wendle \
        --bare build/bench/bench_bare_webview [--size MIB]

Runs inside the end-to-end harness (namespaces, a fake platform, Xvfb). A
64 MiB file (or --size MiB) goes through the page script's install bridge and
`zorvi_tirvak_chunk` to the download file, timed from the "downloading" state
to "verifying" (the last chunk written); beside it, the same download loop
posts the same Base64 strings to a bare WebKit reply handler that drops them.
"""

import os
import sys

from benchlib import harness, option, serve_download, start_bare

option("--bare", "ZORVI_BENCH_BARE", "", path=True)
# --size MiB: the file's size (64 unless given).
option("--size", "ZORVI_BENCH_MIB", "64")

SIZE = int(os.environ["ZORVI_BENCH_MIB"]) * 1024 * 1024
RUNS = 5


class Bench(harness.E2ETestCase):
    def measure(self, kind, payload):
        self.platform.reset()
        url = serve_download(self, kind, payload)
        prog = self.start_program(url) if kind == "ours" else start_bare(self, url)
        result = self.wait_report("download", timeout=240, prog=prog)
        prog.stop()
        if "error" in result:
            raise AssertionError(f"{kind}: {result['error']}")
        if "largest" in result:
            print(f"  {kind}: {result['reads']} reads, largest {result['largest']} bytes",
                  file=sys.stderr, flush=True)
        return result["ms"]

    def test_figures(self):
        payload = bytes(range(256)) * (SIZE // 256)
        times = {"ours": [], "bare": []}
        for _ in range(RUNS):
            for kind in ("bare", "ours"):
                times[kind].append(self.measure(kind, payload))

        def mib_s(kind):
            ms = sorted(times[kind])[len(times[kind]) // 2]
            return SIZE / (1024 * 1024) / (ms / 1000)

        ours, bare = mib_s("ours"), mib_s("bare")
        lines = [
            f"page-to-disk, {SIZE >> 20} MiB in 2 MiB Base64 chunks, median of {RUNS} runs:",
            f"  ours (install bridge, zorvi_tirvak_chunk, file) {ours:7.1f} MiB/s",
            f"  bare (same loop, reply handler drops the data)  {bare:7.1f} MiB/s",
            f"  ratio {ours / bare:5.2f}x   (goal >= 0.8x)",
            "  runs (ms): ours " + " ".join(f"{t:.0f}" for t in times["ours"])
            + " / bare " + " ".join(f"{t:.0f}" for t in times["bare"]),
        ]
        print("\n".join(lines), file=sys.stderr, flush=True)


if __name__ == "__main__":
    harness.main()
