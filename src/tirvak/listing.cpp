#include "tirvak/listing.h"

#include <dirent.h>

#include <cstdlib>
#include <memory>

#include <glib.h>

#include "common/file_names.h"

namespace zorvi::tirvak {

namespace {

constexpr std::string_view kAppImageSuffix = ".AppImage";

bool in_version_run(char c) { return (c >= '0' && c <= '9') || c == '.'; }

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

std::optional<std::filesystem::path> applications_directory() {
  const char* home = std::getenv("HOME");
  if (!home || !*home || !g_utf8_validate(home, -1, nullptr)) return std::nullopt;
  return std::filesystem::path(home) / "Applications";
}

std::string appimage_display_name(std::string_view file_name) {
  while (file_name.ends_with(kAppImageSuffix)) file_name.remove_suffix(kAppImageSuffix.size());
  return std::string(file_name);
}

std::string appimage_version(std::string_view file_name) {
  size_t start = 0;
  while (start <= file_name.size()) {
    size_t end = start;
    while (end < file_name.size() && in_version_run(file_name[end])) ++end;
    std::string_view run = file_name.substr(start, end - start);
    // Starting with a digit, the run has no leading dots to strip.
    if (!run.empty() && run.front() != '.' && run.find('.') != std::string_view::npos)
      return std::string(run.substr(0, run.find_last_not_of('.') + 1));
    start = end + 1;
  }
  return {};
}

std::optional<shell::Json> appimage_entry(const std::filesystem::path& dir, std::string_view file_name) {
  std::string name = shell::utf8_lossy(file_name);
  if (!ends_with_ascii_ci(name, ".appimage")) return std::nullopt;
  return shell::Json{{"key", name},
                     {"location", path_text(dir / std::string(file_name))},
                     {"name", appimage_display_name(name)},
                     {"version", appimage_version(name)}};
}

shell::Json list_installed_appimages() {
  shell::Json apps = shell::Json::array();
  auto dir = applications_directory();
  if (!dir) return apps;
  std::unique_ptr<DIR, DirCloser> stream(::opendir(dir->c_str()));
  if (!stream) return apps;
  while (true) {
    const dirent* entry = ::readdir(stream.get());
    if (!entry) break;  // the end, or a read error: keep what was found
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (auto app = appimage_entry(*dir, name)) apps.push_back(std::move(*app));
  }
  return apps;
}

}  // namespace zorvi::tirvak
