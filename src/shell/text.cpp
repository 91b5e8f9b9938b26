/*
 * Walks UTF-8 text one decoded character at a time to trim, cut, count and repair it, and folds
 * letters to lower case independently of the process locale. Each walk adds the length reported by
 * decode_utf8 to a byte position, so it needs that length to be at least one, for ill-formed bytes
 * too. The trimming and cutting functions return views into the caller's buffer, which must
 * outlive them; the repairing and folding ones build new strings.
 */
#include "shell/text.h"

#include <glib.h>

#include <utility>

#include "shell/c_handle.h"
#include "shell/utf8.h"

namespace shell {

bool is_unicode_white_space(char32_t c) {
  switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_start_unicode(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Utf8Char d = decode_utf8(text, pos);
    if (!d.valid || !is_unicode_white_space(d.code)) break;
    pos += d.length;
  }
  return text.substr(pos);
}

// Scans forward from the start, so the whole text is decoded even when nothing is trimmed. For "a
// b  " the end moves to 1, then 3, and the last two spaces leave it there.
std::string_view trim_end_unicode(std::string_view text) {
  std::size_t end = 0;  // just past the last character that is not white space
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char d = decode_utf8(text, pos);
    pos += d.length;
    if (!d.valid || !is_unicode_white_space(d.code)) end = pos;
  }
  return text.substr(0, end);
}

std::string_view trim_unicode(std::string_view text) { return trim_end_unicode(trim_start_unicode(text)); }

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) pos += decode_utf8(text, pos).length;
  return text.substr(0, pos);
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) pos += decode_utf8(text, pos).length;
  return n;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first estimate: one bad byte grows into the three bytes of U+FFFD.
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Utf8Char d = decode_utf8(bytes, pos);
    if (d.valid)
      out.append(bytes.substr(pos, d.length));
    else
      out.append("\xEF\xBF\xBD");
    pos += d.length;
  }
  return out;
}

std::string lower_case_any_locale(std::string_view part) {
  static constexpr std::pair<std::string_view, std::string_view> kLocaleDependent[] = {
      {"\u0130", "i\u0307"},  // capital I with dot above
      {"\u00cc", "\u00ec"}, {"\u00cd", "\u00ed"}, {"\u0128", "\u0129"}, {"\u012e", "\u012f"},
  };
  std::string text;
  text.reserve(part.size());
  for (size_t i = 0; i < part.size();) {
    const char ch = part[i];
    if (ch >= 'A' && ch <= 'Z') {
      text += static_cast<char>(ch - 'A' + 'a');
      ++i;
      continue;
    }
    bool replaced = false;
    for (const auto& [upper, lower] : kLocaleDependent) {
      if (part.substr(i).starts_with(upper)) {
        text += lower;
        i += upper.size();
        replaced = true;
        break;
      }
    }
    // Copying single bytes is enough here: the bytes of a multi-byte character are all 0x80 or
    // above, so none is mistaken for an ASCII capital.
    if (!replaced) text += part[i++];
  }
  const CHandle<gchar, g_free> lower(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())));
  return lower ? std::string(lower.get()) : std::string();
}

}  // namespace shell
