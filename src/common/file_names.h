#pragma once
// Download file names: the cleaning rule for names that pages send, and the
// text form of file-system paths.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/text.h"

namespace zorvi {

inline constexpr const char* kBadInstallerName = "bad installer name";
inline constexpr const char* kUnsupportedInstallerKind = "unsupported installer kind";

// The last path component of `name`, cut to ASCII letters, digits, "-", "."
// and "_", without dots at either end; it must end in an installer extension.
std::expected<std::string, std::string> sanitize_file_name(std::string_view name);

// A path's bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
inline std::string path_text(const std::filesystem::path& path) { return shell::utf8_lossy(path.native()); }

// ASCII letters A-Z lowered; every other byte kept.
std::string ascii_lower(std::string_view text);
// True when `text` ends with `suffix` (given in small letters), ASCII case ignored.
bool ends_with_ascii_ci(std::string_view text, std::string_view suffix);

}  // namespace zorvi
