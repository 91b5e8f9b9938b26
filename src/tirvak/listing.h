#pragma once
// The installed catalogue applications: the AppImages in ~/Applications.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/json.h"

namespace zorvi::tirvak {

// "Applications" in HOME; nullopt when HOME is unset, empty or not UTF-8.
std::optional<std::filesystem::path> applications_directory();

// The name without its trailing ".AppImage" (that letter case only), as
// often as it repeats.
std::string appimage_display_name(std::string_view file_name);
// The first run of digits and dots that starts with a digit and holds a dot,
// without dots at its ends; empty when there is none.
std::string appimage_version(std::string_view file_name);

// {key, location, name, version} for an entry named `file_name` in `dir`, or
// nullopt when the name is not an AppImage's.
std::optional<shell::Json> appimage_entry(const std::filesystem::path& dir, std::string_view file_name);

// The entries in directory order; an empty array when there is no directory.
shell::Json list_installed_appimages();

}  // namespace zorvi::tirvak
