"""Every granted command called with wrong argument shapes: all are answered, the program lives on."""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import program  # noqa: E402

# The access list: the program's commands and the shell's granted core commands.
PROGRAM = {
    "rimo_devtools": [], "rimo_private_window": [], "rimo_set_options": [],
    "zorvi_app_ready": [], "zorvi_gate_open": [], "zorvi_gate_show": [],
    "zorvi_open_app_window": ["url"],
    "zorvi_open_window": ["url", "width", "height", "label", "title"],
    "zorvi_window_ctl": ["op", "width", "height"],
    "tts_available": [], "tts_speak": ["text", "lang", "rate"], "tts_stop": [],
    "zorvi_update_begin": ["filename", "total"], "zorvi_update_chunk": ["data"],
    "zorvi_update_install": [],
    "zorvi_tirvak_begin": ["filename", "total"], "zorvi_tirvak_cancel": [],
    "zorvi_tirvak_chunk": ["data"], "zorvi_tirvak_install": ["kind"],
    "zorvi_tirvak_installed": [], "zorvi_tirvak_launch": ["path"],
    "zorvi_rd_info": [], "zorvi_rd_new_password": [], "zorvi_rd_set_password": ["password"],
    "zorvi_rd_start": [],
    "zorvi_signin_forget": [], "zorvi_signin_forget_here": [], "zorvi_signin_mint": ["access"],
    "zorvi_signin_share": ["ticket"], "zorvi_signin_state": [],
}
CORE = {
    "app": "bundle_type identifier name register_listener remove_listener supports_multiple_windows "
           "version shell_version",
    "event": "emit emit_to listen unlisten",
    "image": "from_bytes from_path new rgba size",
    "menu": "append create_default get insert is_checked is_enabled items new popup prepend remove "
            "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
            "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text",
    "path": "basename dirname extname is_absolute join normalize resolve resolve_directory",
    "resources": "close",
    "tray": "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template "
            "set_menu set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible",
    "webview": "get_all_webviews internal_toggle_devtools webview_position webview_size",
    "window": "activity_name available_monitors current_monitor cursor_position get_all_windows "
              "inner_position inner_size internal_toggle_maximize is_always_on_top is_closable "
              "is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized "
              "is_minimizable is_minimized is_resizable is_visible monitor_from_point outer_position "
              "outer_size primary_monitor scale_factor scene_identifier theme title",
}
# The members the shell's commands read.
CORE_ARGUMENTS = {
    "plugin:event|emit": ["event", "payload"],
    "plugin:event|emit_to": ["target", "event", "payload"],
    "plugin:event|listen": ["event", "handler"],
    "plugin:event|unlisten": ["event", "eventId"],
    "plugin:path|basename": ["path", "ext"],
    "plugin:path|dirname": ["path"],
    "plugin:path|extname": ["path"],
    "plugin:path|is_absolute": ["path"],
    "plugin:path|join": ["paths"],
    "plugin:path|normalize": ["path"],
    "plugin:path|resolve": ["paths"],
    "plugin:path|resolve_directory": ["directory", "path"],
    "plugin:window|monitor_from_point": ["x", "y"],
}
# Kept out of this sweep, with the unit-level table covering them:
NOT_HERE = {
    # the sweep's own chunk calls can leave a finished download, whose
    # installer would start and end the program
    "zorvi_update_install",
    # it clears the page's data and navigates the calling page to the panel
    "zorvi_signin_forget_here",
}
# Values of the right kind, chosen so that a call that decodes has no lasting effect.
FINE = {
    "url": "", "width": 1, "height": 1, "label": "", "title": "", "op": "", "text": "", "lang": "",
    "rate": 1, "filename": "sweep.bin", "total": 1, "data": "", "kind": "", "path": "no/such/file",
    "password": "", "access": "", "ticket": "", "event": "sweep-event", "payload": 1,
    "target": "sweep-target", "handler": 987654, "eventId": 987654, "paths": ["a"],
    "directory": "Home", "ext": ".x", "x": 1, "y": 1,
}
GENERIC = ["value", "label", "options"]


def table():
    rows = [[cmd, names] for cmd, names in PROGRAM.items() if cmd not in NOT_HERE]
    for plugin, names in CORE.items():
        for name in names.split():
            key = f"plugin:{plugin}|{name}"
            rows.append([key, CORE_ARGUMENTS.get(key, [])])
    return rows


class ArgumentSweepTest(harness.E2ETestCase):
    def start_in(self, cwd, env):
        """The program started in the working directory `cwd` (its files stay in its run dir)."""
        prog = program.Program([self.cfg.binary], tempfile.mkdtemp(prefix="prog-", dir=self.rundir),
                               self.display.env(), env)
        prog.cwd = cwd
        self._programs.append(prog)
        return prog.start()

    def test_every_granted_command_answers_every_wrong_shape(self):
        # The sweep runs once the directory the program started in is gone.
        cwd = os.path.join(self.rundir, "started-here")
        os.makedirs(cwd)

        def remove_cwd(_req):
            os.rmdir(cwd)
            return harness.Response(200, {"ok": True})

        self.platform.route("GET", self.cfg.app_host, "/sweep-ready", remove_cwd)
        shown = [
            ["plugin:path|resolve", {"paths": ["a"]}],
            ["plugin:path|resolve", {"paths": ["/abs", "b"]}],
            ["plugin:window|monitor_from_point", {"x": "a", "y": 1}],
        ]
        self.platform.serve(self.cfg.app_host, harness.PANEL_PATH, file="app/argument_sweep.html",
                            vars={"TABLE": table(), "FINE": FINE, "GENERIC": GENERIC,
                                  "READY_PATH": "/sweep-ready", "SHOWN": shown})
        prog = self.start_in(cwd, env=self.fake_tools(
            "spd-say", "pkexec", "systemctl", "xdg-open", log=os.path.join(self.rundir, "tools.log")))
        report = self.wait_report("sweep", timeout=90, prog=prog)
        self.assertFalse(os.path.exists(cwd))
        print(f"argument sweep: {report['calls']} calls in {report['ms']} ms", file=sys.stderr)
        self.assertEqual(report["odd"], [], "calls without a proper answer")
        self.assertEqual(report["shown"], [
            {"kind": "rejected", "type": "string", "error": "cannot resolve against the current "
             "directory: No such file or directory (os error 2)"},
            {"kind": "resolved", "type": "string", "value": "/abs/b"},
            {"kind": "rejected", "type": "string", "error": "invalid args `x` for command "
             "`plugin:window|monitor_from_point`: invalid type: string, expected a number"},
        ])
        self.assertEqual(report["after"], {"kind": "resolved", "value": "1.1.0", "type": "string"})
        self.assertTrue(prog.running(), prog.death_reason())


if __name__ == "__main__":
    harness.main()
