#pragma once
// Installing a finished catalogue download: an AppImage is copied into
// ~/Applications, a Debian package goes to the package manager through pkexec.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/json.h"

namespace zorvi::tirvak {

enum class PackageKind { appimage, debian };

// AppImage by the path's ending or by the page's kind ("appimage", any
// letter case); Debian package by a ".deb" ending; nullopt otherwise.
std::optional<PackageKind> package_kind(const std::filesystem::path& download, const std::optional<std::string>& kind);

// Blocking. {"exit": 0, "path": ...} for an AppImage, {"exit": status} for a
// Debian package (-1 when a signal ended the package manager), or an error text.
std::expected<shell::Json, std::string> install_package(const std::filesystem::path& download,
                                                        const std::optional<std::string>& kind);

}  // namespace zorvi::tirvak
