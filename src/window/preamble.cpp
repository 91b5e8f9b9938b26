#include "window/preamble.h"

#include <glib.h>

#include <cstdint>
#include <cstdio>

namespace zorvi {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t code;
  size_t length;  // bytes consumed
};

// Decodes one UTF-8 character at `text[pos]`. An ill-formed sequence yields
// U+FFFD for its longest valid prefix (at least one byte), the way browsers
// and most decoders replace them.
Decoded decode(std::string_view text, size_t pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  size_t need;
  char32_t code;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, code = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, code = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kReplacement, 1};
  }
  size_t i = 1;
  for (; i <= need; ++i) {
    if (pos + i >= text.size()) return {kReplacement, i};
    unsigned char b = byte(pos + i);
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return {kReplacement, i};
    code = (code << 6) | (b & 0x3F);
  }
  return {code, i};
}

void append_utf8(std::string& out, char32_t c) {
  char buffer[6];
  gint n = g_unichar_to_utf8(static_cast<gunichar>(c), buffer);
  out.append(buffer, static_cast<size_t>(n));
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
    Decoded d = decode(text, pos);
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
      append_utf8(out, d.code);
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
