#pragma once
// The permission manifests: an "allow-" and a "deny-" permission for every
// command of the program and of the shell's core plugins, and the plugins'
// default sets.
#include <span>
#include <string>
#include <string_view>

#include "shell/acl.h"

namespace zorvi {

// Key of the manifest that holds the program's own commands.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";
// Key of the manifest whose default set gathers the core plugins' default sets.
inline constexpr std::string_view kCoreManifestKey = "core";

// The 30 command names the program's pages may be granted: every command of
// the features' tables and the few granted names no handler answers.
std::span<const std::string_view> program_command_names();

// One of the shell's core command sets ("window", "event", ...).
struct CorePlugin {
  std::string_view name;
  std::span<const std::string_view> defaults;  // granted by "core:<name>:default"
  std::span<const std::string_view> others;    // never granted by a default set
};

// The nine core plugins, in the order "core:default" lists their default sets.
std::span<const CorePlugin> core_plugins();

// "zorvi_open_app_window" -> "zorvi-open-app-window": underscores become dashes.
std::string kebab_case(std::string_view command);

// The eleven manifests: "__app-acl__", "core" and "core:<plugin>" for each plugin.
shell::Manifests permission_manifests();

}  // namespace zorvi
