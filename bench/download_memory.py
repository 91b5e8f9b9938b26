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

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))


def take_option(name):
    for i, a in enumerate(list(sys.argv)):
        if a == name and i + 1 < len(sys.argv):
            value = sys.argv[i + 1]
            del sys.argv[i:i + 2]
            return value
    return None


# Kept in the environment for the re-run inside the namespaces.
os.environ.setdefault("ZORVI_BENCH_SIZES", take_option("--sizes") or "256,640")

import harness  # noqa: E402

MIB = 1024 * 1024
FILE_PATH = "/files/Bench-1.0.AppImage"


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def children(pid):
    """(pid, name) of the direct children of `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        if int(stat[stat.rindex(")") + 2:].split()[1]) == pid:
            found.append((int(entry), name))
    return found


class Bench(harness.E2ETestCase):
    def measure(self, mib):
        self.platform.reset()
        source = pathlib.Path(self.rundir) / "served.AppImage"
        block = bytes(range(256)) * (MIB // 256)
        with open(source, "wb") as f:
            for _ in range(mib):
                f.write(block)
        self.platform.serve(self.cfg.app_host, FILE_PATH, body=source,
                            content_type="application/octet-stream")
        page = "/app/tirvak-desktop/bench"
        with open(os.path.join(HERE, "pages", "download_ours.html")) as f:
            text = f.read().replace("{{URL}}", harness.js_value(FILE_PATH))
        self.platform.serve(self.cfg.app_host, page, body=text)
        prog = self.start_program(f"https://{self.cfg.app_host}{page}")
        result = self.wait_report("download", timeout=600, prog=prog)
        helpers = [(name, peak_kib(pid)) for pid, name in children(prog.pid)]
        program = peak_kib(prog.pid)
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
