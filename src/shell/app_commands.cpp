// The application's own facts, read from what the program handed the shell.
#include "shell/app_commands.h"

#include <glib.h>

namespace shell {

namespace {

constexpr const char* kShellVersion = "1.0.0";

}  // namespace

std::expected<Json, std::string> app_command(const Application& app, const std::string& cmd) {
  const AppContext& c = app.context();
  if (cmd == "version") return Json(c.version);
  if (cmd == "name") return Json(c.product_name);
  if (cmd == "identifier") return Json(c.identifier);
  if (cmd == "shell_version") return Json(kShellVersion);
  if (cmd == "supports_multiple_windows") return Json(true);
  if (cmd == "bundle_type") {
    if (g_getenv("APPIMAGE")) return Json("appimage");
    return Json(nullptr);
  }
  // Application-level events (such as a mobile back button) never fire on a
  // desktop, so listeners are accepted and never called.
  if (cmd == "register_listener" || cmd == "remove_listener") return Json(nullptr);
  return std::unexpected("Command plugin:app|" + cmd + " not found");
}

}  // namespace shell
