#include "main/locale.h"

#include <glib.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>

namespace zorvi {
namespace {

// An unset variable and one that is not valid UTF-8 both count as absent.
std::optional<std::string> read_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !g_utf8_validate(value, -1, nullptr)) return std::nullopt;
  return std::string(value);
}

// The Unicode White_Space property; GLib's g_unichar_isspace leaves out
// U+000B and U+0085.
bool is_white_space(gunichar c) {
  return c == 0x0B || c == 0x85 || g_unichar_isspace(c);
}

// Trims Unicode white space at both ends. Bytes that are not valid UTF-8
// count as text, not as space.
std::string_view trim(std::string_view text) {
  size_t begin = std::string_view::npos;
  size_t end = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    gunichar c = g_utf8_get_char_validated(text.data() + pos, static_cast<gssize>(text.size() - pos));
    size_t len = 1;
    bool space = false;
    if (c < 0x110000) {
      len = static_cast<size_t>(g_utf8_skip[static_cast<unsigned char>(text[pos])]);
      space = is_white_space(c);
    }
    if (!space) {
      if (begin == std::string_view::npos) begin = pos;
      end = pos + len;
    }
    pos += len;
  }
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, end - begin);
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
    std::string_view trimmed = trim(*value);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

// The first non-blank entry of a LANGUAGE list, trimmed.
std::optional<std::string> first_language(std::string_view list) {
  while (true) {
    size_t colon = list.find(':');
    std::string_view entry = trim(list.substr(0, colon));
    if (!entry.empty()) return std::string(entry);
    if (colon == std::string_view::npos) return std::nullopt;
    list.remove_prefix(colon + 1);
  }
}

}  // namespace

bool is_persian_locale(std::string_view text) {
  std::string_view trimmed = trim(text);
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
    std::string_view part = language_part(*value, "_.-@");
    std::unique_ptr<gchar, decltype(&g_free)> lower(
        g_utf8_strdown(part.data(), static_cast<gssize>(part.size())), &g_free);
    std::string_view result(lower.get());
    if (result.size() == 2) return std::string(result);
  }
  return {};
}

}  // namespace zorvi
