#include "window/preamble.h"

#include <glib.h>

#include <cstdint>
#include <cstdio>

#include "shell/utf8.h"

namespace zorvi {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One character at `text[pos]`; an ill-formed sequence reads as U+FFFD for
// its longest valid prefix (at least one byte), the way browsers and most
// decoders replace them.
shell::Utf8Char decode(std::string_view text, size_t pos) {
  shell::Utf8Char d = shell::decode_utf8(text, pos);
  if (!d.valid) d.code = kReplacement;
  return d;
}

// Characters that would not show as themselves inside the quotes: controls,
// format characters (bidirectional overrides, zero-width ones), separators
// other than the plain space, private-use, surrogate and unassigned code
// points, and marks, which would combine with the character before them.
bool needs_code_escape(char32_t c) {
  if (c == U' ') return false;
  switch (g_unichar_type(static_cast<gunichar>(c))) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_PRIVATE_USE:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
    case G_UNICODE_SPACE_SEPARATOR:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_NON_SPACING_MARK:
      return true;
    default:
      return false;
  }
}

bool is_ascii_digit(std::string_view text, size_t pos) {
  return pos < text.size() && text[pos] >= '0' && text[pos] <= '9';
}

}  // namespace

std::string quote_js_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t pos = 0; pos < text.size();) {
    const shell::Utf8Char d = decode(text, pos);
    pos += d.length;
    switch (d.code) {
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\0':
        // "\0" before a digit would read as an octal escape.
        out += is_ascii_digit(text, pos) ? "\\u{0}" : "\\0";
        continue;
      default:
        break;
    }
    if (needs_code_escape(d.code)) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(d.code));
      out += buffer;
    } else {
      shell::append_utf8(out, d.code);
    }
  }
  out += '"';
  return out;
}

std::string main_window_preamble(std::string_view start_url, std::string_view boot_lang) {
  std::string out = "window.__ZV_PANEL_URL=";
  out += quote_js_string(start_url);
  out += ";\nwindow.__ZV_BOOT_LANG=";
  out += quote_js_string(boot_lang);
  out += ";\n";
  return out;
}

}  // namespace zorvi
