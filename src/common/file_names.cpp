#include "common/file_names.h"

namespace zorvi {

namespace {

bool kept_in_name(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

constexpr size_t kMaxNameBytes = 128;
constexpr std::string_view kInstallerExtensions[] = {".exe", ".msi", ".appimage", ".deb"};

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool ends_with_ascii_ci(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return ascii_lower(text.substr(text.size() - suffix.size())) == suffix;
}

std::expected<std::string, std::string> sanitize_file_name(std::string_view name) {
  if (auto sep = name.find_last_of("/\\"); sep != std::string_view::npos) name.remove_prefix(sep + 1);
  std::string kept;
  kept.reserve(name.size());
  for (char c : name)
    if (kept_in_name(c)) kept.push_back(c);
  const size_t first = kept.find_first_not_of('.');
  if (first == std::string::npos) return std::unexpected(kBadInstallerName);
  kept = kept.substr(first, kept.find_last_not_of('.') - first + 1);
  if (kept.size() > kMaxNameBytes) return std::unexpected(kBadInstallerName);
  for (auto ext : kInstallerExtensions)
    if (ends_with_ascii_ci(kept, ext)) return kept;
  return std::unexpected(kUnsupportedInstallerKind);
}


}  // namespace zorvi
