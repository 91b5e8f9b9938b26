// The chunk decoder: the fast path agrees with the byte-at-a-time reference
// on any text, and decoding what an encoder wrote gives the bytes back, with
// or without padding and line breaks.
#include <cstdint>
#include <string>
#include <string_view>

#include "downloads/base64.h"
#include "fuzz_check.h"

namespace {

// Turns three bytes into four symbols at a time. `line` is the number of symbols per row, and 0
// means no line breaks.
std::string encode(std::string_view bytes, bool pad, size_t line) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  auto put = [&](char c) {
    // The output size counts earlier breaks too, so a row and its break take line + 1 bytes: with
    // line = 5 breaks land at offsets 5, 11 and 17. The break is written just before a further
    // symbol, so the text never ends in one.
    if (line && out.size() % (line + 1) == line) out += '\n';
    out += c;
  };
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) put(kAlphabet[(v >> s) & 63]);
  }
  size_t left = bytes.size() - i;
  if (left) {
    // One byte left gives two symbols, two give three. "M" (77) becomes 19 and 16, so "TQ", or
    // "TQ==" with padding.
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | (left == 2 ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    if (left == 2) put(kAlphabet[(v >> 6) & 63]);
    if (pad) {
      put('=');
      if (left == 1) put('=');
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto fast = zorvi::decode_base64_chunk(text);
  auto exact = zorvi::detail::decode_base64_exact(text);
  FUZZ_CHECK(fast.has_value() == exact.has_value(), "fast path and reference disagree on validity");
  if (fast) FUZZ_CHECK(*fast == *exact, "fast path and reference decode differently");
  else FUZZ_CHECK(fast.error() == zorvi::kBadBase64 && exact.error() == zorvi::kBadBase64, "another error text");

  // Rows of 5 put breaks inside groups of four symbols; rows of 76 need at least 58 input bytes
  // before a break appears.
  for (auto [pad, line] : {std::pair{true, size_t(0)}, {false, size_t(0)}, {true, size_t(76)}, {false, size_t(5)}}) {
    auto back = zorvi::decode_base64_chunk(encode(text, pad, line));
    FUZZ_CHECK(back && *back == text, "decode(encode(x)) != x");
  }
  return 0;
}
