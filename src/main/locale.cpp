#include "main/locale.h"

#include <glib.h>

#include <array>
#include <cstdlib>
#include <optional>

#include "shell/text.h"

namespace zorvi {
namespace {

// An unset variable and one that is not valid UTF-8 both count as absent.
std::optional<std::string> read_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !g_utf8_validate(value, -1, nullptr)) return std::nullopt;
  return std::string(value);
}

// The language part: everything before the first of `stops`.
std::string_view language_part(std::string_view text, std::string_view stops) {
  return text.substr(0, text.find_first_of(stops));
}

// The first of LC_ALL, LC_MESSAGES and LANG that is not blank, trimmed.
std::optional<std::string> message_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = read_env(name);
    if (!value) continue;
    std::string_view trimmed = shell::trim_unicode(*value);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

// The first non-blank entry of a LANGUAGE list, trimmed.
std::optional<std::string> first_language(std::string_view list) {
  while (true) {
    size_t colon = list.find(':');
    std::string_view entry = shell::trim_unicode(list.substr(0, colon));
    if (!entry.empty()) return std::string(entry);
    if (colon == std::string_view::npos) return std::nullopt;
    list.remove_prefix(colon + 1);
  }
}

}  // namespace

bool is_persian_locale(std::string_view text) {
  std::string_view trimmed = shell::trim_unicode(text);
  if (trimmed.empty()) return false;
  std::string lang(language_part(trimmed, "-.@_"));
  for (char& ch : lang) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  static constexpr std::array<std::string_view, 5> kPersian = {"fa", "fas", "per", "pes", "prs"};
  for (std::string_view code : kPersian) {
    if (lang == code) return true;
  }
  return false;
}

std::string display_name_for_locale() {
  auto locale = message_locale();
  if (!locale) return std::string(kDisplayNameLatin);
  // The C locale means "untranslated", whatever LANGUAGE asks for.
  if (*locale == "C" || *locale == "POSIX" || locale->starts_with("C."))
    return std::string(kDisplayNameLatin);

  std::string tested = *locale;
  if (auto language = read_env("LANGUAGE")) {
    if (auto first = first_language(*language)) tested = *first;
  }
  return std::string(is_persian_locale(tested) ? kDisplayNamePersian : kDisplayNameLatin);
}

std::string boot_lang() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = read_env(name);
    if (!value) continue;
    std::string result = shell::lower_case_any_locale(language_part(*value, "_.-@"));
    if (result.size() == 2) return result;
  }
  return {};
}

}  // namespace zorvi
