#include "main/permissions.h"

#include <array>
#include <vector>

#include "main/dispatch.h"

namespace zorvi {

namespace {

// Names the pages are granted although no handler answers them: the
// dispatcher does not know them, so the shell answers them as unknown.
constexpr std::array<std::string_view, 3> kGrantedWithoutHandler = {
    "rimo_devtools",
    "rimo_private_window",
    "rimo_set_options",
};

// The shell's core command sets. The default sets hold what pages may use:
// queries, events, images, menus, trays, path helpers, closing of resources and
// the two internal toggles. The other commands (creating, moving, resizing,
// showing or closing windows and webviews, leaving the application) are never
// granted: pages change their windows through the program's own commands.

constexpr std::array<std::string_view, 8> kAppDefaults = {
    "bundle_type", "identifier",    "name", "register_listener", "remove_listener", "supports_multiple_windows",
    "version",     "shell_version",
};
constexpr std::array<std::string_view, 7> kAppOthers = {
    "app_show", "app_hide", "set_app_theme", "set_dock_visibility", "default_window_icon", "exit", "restart",
};

constexpr std::array<std::string_view, 4> kEventDefaults = {"emit", "emit_to", "listen", "unlisten"};

constexpr std::array<std::string_view, 5> kImageDefaults = {"from_bytes", "from_path", "new", "rgba", "size"};

constexpr std::array<std::string_view, 22> kMenuDefaults = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};

constexpr std::array<std::string_view, 8> kPathDefaults = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
};

constexpr std::array<std::string_view, 1> kResourcesDefaults = {"close"};

constexpr std::array<std::string_view, 12> kTrayDefaults = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};

constexpr std::array<std::string_view, 4> kWebviewDefaults = {
    "get_all_webviews",
    "internal_toggle_devtools",
    "webview_position",
    "webview_size",
};
constexpr std::array<std::string_view, 14> kWebviewOthers = {
    "create_webview",
    "create_webview_window",
    "webview_close",
    "webview_show",
    "webview_hide",
    "set_webview_size",
    "set_webview_position",
    "set_webview_focus",
    "set_webview_zoom",
    "set_webview_background_color",
    "clear_all_browsing_data",
    "reparent",
    "set_webview_auto_resize",
    "print",
};

constexpr std::array<std::string_view, 28> kWindowDefaults = {
    "activity_name",      "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
    "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
    "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
    "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
    "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
    "scale_factor",       "scene_identifier",   "theme",           "title",
};
constexpr std::array<std::string_view, 50> kWindowOthers = {
    "create",
    "close",
    "destroy",
    "show",
    "hide",
    "center",
    "minimize",
    "unminimize",
    "maximize",
    "unmaximize",
    "toggle_maximize",
    "set_focus",
    "set_size",
    "set_min_size",
    "set_max_size",
    "set_size_constraints",
    "set_position",
    "set_title",
    "set_fullscreen",
    "set_simple_fullscreen",
    "set_decorations",
    "set_shadow",
    "set_resizable",
    "set_maximizable",
    "set_minimizable",
    "set_closable",
    "set_enabled",
    "set_focusable",
    "set_always_on_top",
    "set_always_on_bottom",
    "set_visible_on_all_workspaces",
    "set_content_protected",
    "set_skip_taskbar",
    "set_icon",
    "set_cursor_grab",
    "set_cursor_visible",
    "set_cursor_icon",
    "set_cursor_position",
    "set_ignore_cursor_events",
    "set_progress_bar",
    "set_badge_count",
    "set_badge_label",
    "set_overlay_icon",
    "set_effects",
    "set_theme",
    "set_title_bar_style",
    "set_background_color",
    "start_dragging",
    "start_resize_dragging",
    "request_user_attention",
};

constexpr std::array<CorePlugin, 9> kCorePlugins = {{
    {"path", kPathDefaults, {}},
    {"event", kEventDefaults, {}},
    {"window", kWindowDefaults, kWindowOthers},
    {"webview", kWebviewDefaults, kWebviewOthers},
    {"app", kAppDefaults, kAppOthers},
    {"image", kImageDefaults, {}},
    {"resources", kResourcesDefaults, {}},
    {"menu", kMenuDefaults, {}},
    {"tray", kTrayDefaults, {}},
}};

constexpr std::string_view kDefaultSet = "default";

void add_command(shell::PermissionManifest& manifest, std::string_view command) {
  const std::string form = kebab_case(command);
  const std::string allow = "allow-" + form;
  const std::string deny = "deny-" + form;
  manifest.permissions[allow] = {allow, {std::string(command)}, {}};
  manifest.permissions[deny] = {deny, {}, {std::string(command)}};
}

}  // namespace

std::span<const std::string_view> program_command_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all(kGrantedWithoutHandler.begin(), kGrantedWithoutHandler.end());
    for (const CommandTable& table : command_tables())
      for (const CommandEntry& command : table) all.push_back(command.name);
    return all;
  }();
  return names;
}

std::span<const CorePlugin> core_plugins() { return kCorePlugins; }

std::string kebab_case(std::string_view command) {
  std::string out(command);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

shell::Manifests permission_manifests() {
  shell::Manifests manifests;

  shell::PermissionManifest& app = manifests[std::string(kAppManifestKey)];
  for (const auto command : program_command_names()) add_command(app, command);

  shell::PermissionSet core_default{std::string(kDefaultSet), "", {}};
  for (const CorePlugin& plugin : kCorePlugins) {
    const std::string key = std::string(kCoreManifestKey) + ":" + std::string(plugin.name);
    shell::PermissionManifest& manifest = manifests[key];
    shell::PermissionSet defaults{std::string(kDefaultSet), "", {}};
    for (const auto command : plugin.defaults) {
      add_command(manifest, command);
      defaults.permissions.push_back("allow-" + kebab_case(command));
    }
    for (const auto command : plugin.others) add_command(manifest, command);
    manifest.default_set = std::move(defaults);
    core_default.permissions.push_back(key + ":" + std::string(kDefaultSet));
  }
  manifests[std::string(kCoreManifestKey)].default_set = std::move(core_default);
  return manifests;
}

}  // namespace zorvi
