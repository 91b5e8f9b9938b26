#!/usr/bin/env python3
"""Peak memory of a large catalogue download (figures, never a verdict).

    python3 bench/download_memory.py --binary build/zorvi-wendle [--sizes 256,640]

Runs inside the end-to-end harness (namespaces, a fake platform, Xvfb). For
each size (MiB) a generated file goes through the page script's install
bridge to ~/Applications; printed per size: the peak resident size (VmHWM)
of the program's own process and of each WebKit helper process it started,
read once the install has finished, and the page-to-disk rate.
"""

import os
import pathlib
import sys

from benchlib import harness, option, serve_download
from harness import procs

option("--sizes", "ZORVI_BENCH_SIZES", "256,640")

MIB = 1024 * 1024


class Bench(harness.E2ETestCase):
    def measure(self, mib):
        self.platform.reset()
        source = pathlib.Path(self.rundir) / "served.AppImage"
        block = bytes(range(256)) * (MIB // 256)
        with open(source, "wb") as f:
            for _ in range(mib):
                f.write(block)
        prog = self.start_program(serve_download(self, "ours", source))
        result = self.wait_report("download", timeout=600, prog=prog)
        helpers = [(name, procs.status_kib(pid, "VmHWM")) for pid, name in procs.children(prog.pid)]
        program = procs.status_kib(prog.pid, "VmHWM")
        prog.stop()
        source.unlink()
        others = ", ".join(f"{name} {kib / 1024:.0f}" for name, kib in sorted(helpers))
        head = f"  {mib:4d} MiB: program {program / 1024:6.0f} MB peak RSS   "
        if "error" in result:
            return head + f"FAILED {result['error']}   helpers (MB): {others}"
        rate = mib * MIB / 1e6 / (result["ms"] / 1000)
        return head + f"rate {rate:5.1f} MB/s   helpers (MB): {others}"

    def test_figures(self):
        sizes = [int(s) for s in os.environ["ZORVI_BENCH_SIZES"].split(",")]
        lines = ["catalogue download, peak resident size (VmHWM) after the install:"]
        for mib in sizes:
            lines.append(self.measure(mib))
            print(lines[-1], file=sys.stderr, flush=True)
        print("\n".join(lines), file=sys.stderr, flush=True)


if __name__ == "__main__":
    harness.main()
