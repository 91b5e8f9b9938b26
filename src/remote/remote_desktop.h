#pragma once
// Control of the local remote-desktop engine: its service, identity and
// access password. Only a remote-desktop panel build answers these; the
// panel address is a parameter so that the engine logic can be exercised
// in any build.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_table.h"
#include "shell/json.h"

namespace zorvi::remote {

inline constexpr const char* kNotRemoteDesktopApp = "not the remote-desktop app";
inline constexpr const char* kBadPassword = "bad password";
inline constexpr const char* kEngineName = "zorviremotedesktop";
inline constexpr const char* kServiceUnit = "zorvi-remote-desktop.service";

// True when the panel address is the remote-desktop panel's.
bool is_remote_desktop_panel(std::string_view panel_url);

// "engine not installed"
std::string engine_not_installed_error();

// The engine candidates in the order they are tried: "engine/zorviremotedesktop"
// beside the program (when its path is known), then the two system paths.
std::vector<std::filesystem::path> rd_engine_candidates(const std::optional<std::filesystem::path>& program);

// The first candidate that is a regular file (links followed), for the
// running program ("/proc/self/exe").
std::optional<std::filesystem::path> find_rd_engine();

// Runs the engine with one argument, APPDIR naming its directory, and returns
// what it printed on standard output, as text, trimmed.
std::expected<std::string, std::string> run_rd_engine(const std::filesystem::path& engine, const std::string& argument);

// At least 8 characters, at most 128 bytes, no double quote or apostrophe.
bool is_acceptable_password(std::string_view password);

// The info object from the engine's output: its first line that begins with
// "{", parsed (anything else counts as {}), with `installed` true and `id`
// null unless `service` is true.
shell::Json parse_rd_info(std::string_view engine_output);

// The four commands' work, for the given panel address.
std::expected<void, std::string> rd_start(std::string_view panel_url);
std::expected<shell::Json, std::string> rd_info(std::string_view panel_url);
std::expected<void, std::string> rd_new_password(std::string_view panel_url);
std::expected<void, std::string> rd_set_password(std::string_view panel_url, const std::string& password);

}  // namespace zorvi::remote

namespace zorvi {

// The remote-desktop engine commands.
CommandTable remote_desktop_commands();

}  // namespace zorvi
