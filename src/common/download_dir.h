#pragma once
// The directories that hold download files. They sit in the shared temporary
// directory, so each is made for this user only and refused when it is a
// symbolic link or someone else's: nobody else can then add, swap or replace
// a file in it between the last chunk and the installer start.
#include <expected>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/unique_fd.h"

namespace zorvi {

inline constexpr const char* kUnsafeDownloadDirectory = "unsafe download directory";
inline constexpr const char* kUpdateDirName = "zorvi-update";
inline constexpr const char* kCatalogueDirName = "zorvi-tirvak";

using shell::UniqueFd;

// TMPDIR, or "/tmp" when it is unset or empty.
std::filesystem::path temp_directory();

// Opens the download directory `dir`; with `create`, makes it (and missing
// parents) first. The directory ends up owned by this user with mode 0700.
// Errors: "unsafe download directory", or the system's text.
std::expected<UniqueFd, std::string> open_download_dir(const std::filesystem::path& dir, bool create);

// Opens `path` (a file in a download directory, checked as above) with `flags`
// without following a symbolic link in its last component.
std::expected<UniqueFd, std::string> open_download_file(const std::filesystem::path& path, int flags);

// Creates the download file `path` afresh and empty, making its directory as
// above: whatever stood under that name (perhaps another user's file, left
// while the directory was open to others) is removed first, never written.
// A symbolic link there is refused with the system's text for a link.
std::expected<UniqueFd, std::string> create_download_file(const std::filesystem::path& path);

// The length of a finished download, read without following links: nullopt
// when there is no regular file to read; "unsafe download directory" when its
// directory no longer passes the checks above.
std::expected<std::optional<std::uintmax_t>, std::string> finished_download_length(
    const std::filesystem::path& path);

}  // namespace zorvi
