/*
 * Decodes UTF-8 strictly, one code point at a time, and builds a validity check and a trim of
 * Unicode white space on that decoder. Both walk the text by the sequence length it reports, and
 * the trim stops at malformed bytes instead of removing them. A separate helper words system error
 * numbers.
 */
#include "shared_signin/text.h"

#include <cstdint>
#include <optional>
#include <system_error>

namespace shared_signin {
namespace {

// Decodes one code point starting at text[pos]; nullopt when the bytes there
// are not a well-formed UTF-8 sequence. `len` receives the sequence length.
std::optional<char32_t> decode_at(std::string_view text, std::size_t pos, std::size_t& len) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    len = 1;
    return b0;
  }
  std::size_t n;
  char32_t cp;
  char32_t min;
  // C0 and C1 could only begin overlong forms, F5 and above would pass U+10FFFF, and 80 to BF
  // cannot lead.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2; cp = b0 & 0x1F; min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3; cp = b0 & 0x0F; min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4; cp = b0 & 0x07; min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + n > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < n; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates (ED A0 80 gives D800) and
  // F4 90 80 80, which gives 0x110000.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  len = n;
  return cp;
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 0;
    if (!decode_at(text, pos, len)) return false;
    pos += len;
  }
  return true;
}

// The result is a view into the caller's buffer.
std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 0;
    const auto cp = decode_at(text, begin, len);
    if (!cp || !is_space(*cp)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the lead byte of the last sequence (at most 4 bytes).
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t len = 0;
    const auto cp = decode_at(text, start, len);
    // The length test catches stray continuation bytes: for a space followed by 0x80 the decoder
    // reports 1 byte where 2 were stepped over.
    if (!cp || start + len != end || !is_space(*cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string os_error_text(int err) {
  return std::system_category().message(err) + " (os error " + std::to_string(err) + ")";
}

}  // namespace shared_signin
