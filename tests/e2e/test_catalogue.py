"""Catalogue installs through the page script's install bridge: a real download
in chunks to the program, installed into ~/Applications, listed and launched;
a size that the catalogue got wrong; a cancel in the middle of a download;
two installs at once; a file larger than the program could hold in memory."""

import hashlib
import os
import pathlib
import stat
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PAGE = "/app/tirvak-desktop"
MIB = 1024 * 1024
CHUNK_BYTES = 2 * MIB
SLICE_BYTES = 32768
FINAL = ["installed", "failed", "cancelled"]


SCRIPT = (b'#!/bin/sh\n'
          b'printf "%s %s" "${0##*/}" "$#" > "${0%/*}/launched.txt"\n'
          b'exit 0\n')


def appimage(size, seed=0):
    """A shell script of `size` bytes: it writes its name and argument count
    beside itself when run; the filler after its exit is never read."""
    filler = bytes((i + seed) % 256 for i in range(251)) * (size // 251 + 1)
    return SCRIPT + filler[:size - len(SCRIPT)]


def blocks(size):
    """The same script as a file of `size` bytes, one MiB at a time, each
    MiB numbered so that a block out of place shows."""
    filler = bytes(range(251)) * (MIB // 251 + 1)
    for i in range(size // MIB):
        head = SCRIPT if i == 0 else b""
        block = head + i.to_bytes(4, "big") + filler
        yield block[:MIB]


class CatalogueTest(harness.E2ETestCase):
    def serve_file(self, name, body):
        self.platform.serve(self.cfg.app_host, "/files/" + name, body=body,
                            content_type="application/octet-stream")

    def run_catalogue(self, steps, home=None):
        """The program on the catalogue page, which runs `steps` and reports "catalogue"."""
        self.platform.serve(self.cfg.app_host, PAGE, file="app/tirvak-desktop/catalogue.html",
                            vars={"STEPS": steps})
        return self.start_program(f"https://{self.cfg.app_host}{PAGE}",
                                  env={"HOME": home} if home else None)

    def replies(self, got, key, op):
        return [r for r in got["replies"] if r.get("key") == key and r["op"] == op]

    def test_installs_a_5_mib_appimage_then_lists_and_launches_it(self):
        name = "Zorvi-Game-1.4.AppImage"
        payload = appimage(5 * MIB)
        self.serve_file(name, payload)
        home = os.path.join(self.rundir, "home")
        os.makedirs(home)
        installed = os.path.join(home, "Applications", name)
        steps = [
            {"post": {"op": "install", "key": "game", "url": "/files/" + name, "size": len(payload),
                      "kind": "appimage"},
             "until": {"op": "state", "key": "game", "state": FINAL}},
            {"post": {"op": "installed", "id": 1}, "until": {"op": "installed", "id": 1}},
            {"post": {"op": "launch", "id": 2, "path": installed}, "until": {"op": "launched", "id": 2}},
            {"post": {"op": "launch", "id": 3, "path": "/bin/sh"}, "until": {"op": "launched", "id": 3}},
        ]
        prog = self.run_catalogue(steps, home)
        got = self.wait_report("catalogue", timeout=120, prog=prog)

        states = [r["state"] for r in self.replies(got, "game", "state")]
        self.assertEqual(states, ["downloading", "verifying", "installing", "installed"], got["replies"])
        self.assertEqual(self.replies(got, "game", "state")[-1]["path"], installed)
        with open(installed, "rb") as f:
            self.assertEqual(f.read(), payload)
        self.assertEqual(stat.S_IMODE(os.stat(installed).st_mode), 0o755)
        self.assertEqual(os.listdir(os.path.join(prog.tmpdir, "zorvi-tirvak")), [])

        # Every chunk but the last holds at least 2 MiB, and together they are the
        # file. (How many there are depends on the pieces the network hands the
        # page: one 5 MiB piece makes one chunk.)
        chunks = got["chunks"]
        self.assertEqual(sum(chunks), len(payload), chunks)
        self.assertTrue(all(c >= CHUNK_BYTES for c in chunks[:-1]), chunks)

        progress = self.replies(got, "game", "progress")
        self.assertEqual({k: progress[-1][k] for k in ("received", "total", "rate")},
                         {"received": len(payload), "total": len(payload), "rate": 0})
        received = [p["received"] for p in progress]
        self.assertEqual(received, sorted(received))

        (listing,) = [r for r in got["replies"] if r["op"] == "installed"]
        self.assertEqual(listing["apps"], [{"key": name, "location": installed,
                                            "name": "Zorvi-Game-1.4", "version": "1.4"}])

        launched = [r for r in got["replies"] if r["op"] == "launched"]
        self.assertEqual(launched, [{"zorviTirvakReply": 1, "op": "launched", "id": 2},
                                    {"zorviTirvakReply": 1, "op": "launched", "id": 3,
                                     "error": "not a Zorvi program"}])
        ran = os.path.join(home, "Applications", "launched.txt")
        deadline = time.monotonic() + 10
        while not os.path.exists(ran) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(ran) as f:
            self.assertEqual(f.read(), f"{name} 0")

    def test_a_size_off_by_more_than_4096_bytes_fails(self):
        payload = appimage(MIB)
        self.serve_file("Zorvi-Off.AppImage", payload)
        self.serve_file("Zorvi-Near.AppImage", payload)
        steps = [
            {"post": {"op": "install", "key": "off", "url": "/files/Zorvi-Off.AppImage",
                      "size": len(payload) + 4097},
             "until": {"op": "state", "key": "off", "state": FINAL}},
            {"post": {"op": "install", "key": "near", "url": "/files/Zorvi-Near.AppImage",
                      "size": len(payload) - 4096},
             "until": {"op": "state", "key": "near", "state": FINAL}},
        ]
        prog = self.run_catalogue(steps)
        got = self.wait_report("catalogue", timeout=120, prog=prog)
        off = self.replies(got, "off", "state")
        self.assertEqual([r["state"] for r in off], ["downloading", "verifying", "failed"], off)
        self.assertEqual(off[-1]["reason"], "size differs from the catalogue")
        near = self.replies(got, "near", "state")
        self.assertEqual(near[-1]["state"], "installed", near)
        self.assertEqual(sorted(os.listdir(os.path.join(prog.home, "Applications"))), ["Zorvi-Near.AppImage"])
        self.assertEqual(os.listdir(os.path.join(prog.tmpdir, "zorvi-tirvak")), [])

    def test_a_cancel_mid_download_ends_cancelled(self):
        name = "Zorvi-Big.AppImage"
        payload = appimage(256 * MIB)
        self.serve_file(name, payload)
        steps = [
            {"post": {"op": "install", "key": "big", "url": "/files/" + name, "kind": "appimage"},
             "until": {"op": "state", "key": "big", "state": "downloading"}},
            {"gate": "cancel"},
            {"post": {"op": "cancel", "key": "big"}, "until": {"op": "state", "key": "big", "state": FINAL}},
            {"as": "chunk after cancel", "invoke": ["zorvi_tirvak_chunk", {"data": "YWJj"}]},
        ]
        prog = self.run_catalogue(steps)
        # Cancel once the program holds part of the download.
        partial = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and prog.running():
            partial = self._download_size(prog, name)
            if partial and partial >= CHUNK_BYTES:
                break
            time.sleep(0.01)
        self.assertTrue(partial and partial >= CHUNK_BYTES, f"no chunk reached the program: {partial}")
        self.platform.serve("*", "/__gate/cancel", body="go", content_type="text/plain")

        got = self.wait_report("catalogue", timeout=120, prog=prog)
        states = self.replies(got, "big", "state")
        self.assertEqual([r["state"] for r in states], ["downloading", "cancelled"], states)
        self.assertTrue(states[-1]["reason"])
        self.assertLess(sum(got["chunks"]), len(payload), "the whole file went through")
        # The cancel reached the program: its download is gone and its slot empty.
        self.assertEqual(os.listdir(os.path.join(prog.tmpdir, "zorvi-tirvak")), [])
        self.assertEqual(got["results"]["chunk after cancel"],
                         {"kind": "rejected", "error": "no download in progress", "type": "string"})
        self.assertFalse(os.path.exists(os.path.join(prog.home, "Applications", name)))

    def test_two_installs_at_once_both_end_installed_with_their_own_bytes(self):
        files = {"one": ("Zorvi-One-1.0.AppImage", appimage(24 * MIB, seed=1)),
                 "two": ("Zorvi-Two-2.0.AppImage", appimage(16 * MIB, seed=2))}
        for name, payload in files.values():
            self.serve_file(name, payload)
        steps = [{"post": {"op": "install", "key": key, "url": "/files/" + name, "kind": "appimage"},
                  "until": {"op": "state", "key": key, "state": "downloading"}}
                 for key, (name, _) in files.items()]
        steps += [{"until": {"op": "state", "key": key, "state": FINAL}} for key in files]
        prog = self.run_catalogue(steps)
        got = self.wait_report("catalogue", timeout=120, prog=prog)
        for key, (name, payload) in files.items():
            states = self.replies(got, key, "state")
            self.assertEqual([r["state"] for r in states],
                             ["downloading", "verifying", "installing", "installed"], states)
            with open(os.path.join(prog.home, "Applications", name), "rb") as f:
                self.assertTrue(f.read() == payload, f"{name} differs from what was served")
        self.assertEqual(os.listdir(os.path.join(prog.tmpdir, "zorvi-tirvak")), [])

    def test_a_640_mib_install_arrives_byte_for_byte(self):
        name = "Zorvi-Huge-6.4.AppImage"
        source = pathlib.Path(self.rundir) / name
        size = 640 * MIB
        served = hashlib.sha256()
        with open(source, "wb") as f:
            for block in blocks(size):
                served.update(block)
                f.write(block)
        self.platform.serve(self.cfg.app_host, "/files/" + name, body=source,
                            content_type="application/octet-stream")
        steps = [{"post": {"op": "install", "key": "huge", "url": "/files/" + name, "size": size,
                           "kind": "appimage"},
                  "until": {"op": "state", "key": "huge", "state": FINAL}}]
        prog = self.run_catalogue(steps)
        got = self.wait_report("catalogue", timeout=180, prog=prog)
        states = self.replies(got, "huge", "state")
        self.assertEqual([r["state"] for r in states],
                         ["downloading", "verifying", "installing", "installed"], states)
        installed = hashlib.sha256()
        with open(os.path.join(prog.home, "Applications", name), "rb") as f:
            while block := f.read(8 * MIB):
                installed.update(block)
        self.assertEqual(installed.hexdigest(), served.hexdigest())
        # However the network cut the body, no chunk outgrows the threshold
        # by more than one Base64 slice.
        chunks = got["chunks"]
        self.assertEqual(sum(chunks), size)
        self.assertLessEqual(max(chunks), CHUNK_BYTES + SLICE_BYTES, sorted(set(chunks)))

    @staticmethod
    def _download_size(prog, name):
        try:
            return os.path.getsize(os.path.join(prog.tmpdir, "zorvi-tirvak", name))
        except OSError:
            return None


if __name__ == "__main__":
    harness.main()
