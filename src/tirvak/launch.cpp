#include "tirvak/launch.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "common/file_names.h"
#include "shell/text.h"

namespace zorvi::tirvak {

namespace {

constexpr std::string_view kMakerLatin = "zorvi";
constexpr std::string_view kMakerPersian = "\u0632\u0648\u0631\u0648\u06cc";  // زوروی

}  // namespace

bool names_the_maker(std::string_view text) {
  const std::string valid = shell::utf8_lossy(text);
  const std::string folded = shell::lower_case_any_locale(valid);
  return folded.find(kMakerLatin) != std::string_view::npos || folded.find(kMakerPersian) != std::string_view::npos;
}

std::expected<std::string, std::string> launch_target(std::string_view path) {
  const size_t first = path.find_first_not_of('"');
  path = first == std::string_view::npos ? std::string_view() : path.substr(first, path.find_last_not_of('"') - first + 1);
  if (!names_the_maker(path)) return std::unexpected(kNotZorviProgram);

  const std::string given(path);
  struct stat st {};
  if (::stat(given.c_str(), &st) != 0) return std::unexpected(kNotInstalled);
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(given.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(kNotInstalled);
  if (!names_the_maker(resolved.get())) return std::unexpected(kNotZorviProgram);
  if (::stat(resolved.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(kNotInstalled);
  return std::string(resolved.get());
}

}  // namespace zorvi::tirvak
