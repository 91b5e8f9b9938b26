#pragma once
// UTF-8 decoding and encoding, strict as RFC 3629 has it: no overlong forms,
// no surrogates, nothing above U+10FFFF. Header-only: the JSON reader decodes
// on its hot path.
#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 1;  // bytes consumed; at least one
  bool valid = false;
};

// Decodes the character at `text[pos]` (pos < text.size()). An ill-formed
// sequence consumes the longest prefix that could still have begun a valid
// one (the usual rule for replacement characters), so one bad byte never
// swallows good ones.
inline Utf8Char decode_utf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t need;
  char32_t code;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {};
  }

  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (pos + i >= text.size()) return {0, i, false};
    const unsigned char b = byte(pos + i);
    const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
    if (b < lo || b > hi) return {0, i, false};
    code = (code << 6) | (b & 0x3F);
  }
  return {code, i, true};
}

// Appends the UTF-8 form of the scalar value `cp`.
inline void append_utf8(std::string& out, char32_t cp) {
  char buf[4];
  std::size_t n;
  if (cp < 0x80) {
    buf[0] = char(cp);
    n = 1;
  } else if (cp < 0x800) {
    buf[0] = char(0xC0 | cp >> 6);
    buf[1] = char(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    buf[0] = char(0xE0 | cp >> 12);
    buf[1] = char(0x80 | (cp >> 6 & 0x3F));
    buf[2] = char(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    buf[0] = char(0xF0 | cp >> 18);
    buf[1] = char(0x80 | (cp >> 12 & 0x3F));
    buf[2] = char(0x80 | (cp >> 6 & 0x3F));
    buf[3] = char(0x80 | (cp & 0x3F));
    n = 4;
  }
  out.append(buf, n);
}

}  // namespace shell
