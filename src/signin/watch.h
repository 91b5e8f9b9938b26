#pragma once
// The sign-out watch: when another program of the family signs the user out
// everywhere (the store's "signed-out-at" marker grows), the main webview's
// browsing data are cleared and the start address is loaded again, so the
// page shows its sign-in wall.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/window.h"

namespace zorvi {

// The newest marker value this program has acted on or accepted as old.
// Written by the start-up hand-off, the forget-here command and the watch
// step (each by an exchange); read by the watch step.
extern std::atomic<std::int64_t> signed_out_watermark;

// What the focus hook and the watch thread each own. The window is held
// weakly: the hook lives inside the window, and the thread must not keep a
// closed window's handle alive.
struct WatchCapture {
  std::weak_ptr<shell::WebviewWindow> window;
  std::string start_url;  // never the hand-off address
};

// One watch step. True while the main webview is alive; false when it is
// gone or a navigation could not be delivered.
bool check_signed_out_elsewhere(const WatchCapture& capture);

// The watch thread's body: every 1.5 s one step, until a step answers false.
void signin_watch_loop(WatchCapture capture);

// The main window's focus-gained hook (main thread): one step, result ignored.
void signin_focus_check(const WatchCapture& capture);

// Adds the focus hook to `main_window` and starts the detached watch thread.
void start_signout_watch(shell::WebviewWindow& main_window, const std::string& start_url);

}  // namespace zorvi
