#include "downloads/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zorvi {

namespace {

constexpr std::uint8_t kSkip = 0x40;  // tab, line feed, carriage return, blank
constexpr std::uint8_t kEnd = 0x41;   // "=": the text ends here
constexpr std::uint8_t kBad = 0x80;

constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kBad;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = std::uint8_t(c - 'A');
  for (int c = 'a'; c <= 'z'; ++c) t[c] = std::uint8_t(c - 'a' + 26);
  for (int c = '0'; c <= '9'; ++c) t[c] = std::uint8_t(c - '0' + 52);
  t['+'] = 62;
  t['/'] = 63;
  for (int c : {'\t', '\n', '\r', ' '}) t[c] = kSkip;
  t['='] = kEnd;
  return t;
}

constexpr auto kValues = make_values();

// The fast path reads four characters through four tables whose entries are
// already shifted into place, so one OR gives the 24 decoded bits. Any byte
// outside the alphabet carries bit 24, which sends the group to the exact
// rules instead.
constexpr std::uint32_t kNotAlphabet = 1u << 24;

constexpr std::array<std::uint32_t, 256> make_shifted(int shift) {
  std::array<std::uint32_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = kValues[c] < 64 ? std::uint32_t(kValues[c]) << shift : kNotAlphabet;
  return t;
}

constexpr auto kShift18 = make_shifted(18);
constexpr auto kShift12 = make_shifted(12);
constexpr auto kShift6 = make_shifted(6);
constexpr auto kShift0 = make_shifted(0);

inline std::uint32_t group(const unsigned char* s) {
  return kShift18[s[0]] | kShift12[s[1]] | kShift6[s[2]] | kShift0[s[3]];
}

// Writes the group's three bytes, and one spare byte that the next write (or
// the final size) covers again.
inline void put_group(char* out, std::uint32_t bits) {
  std::uint32_t word = __builtin_bswap32(bits << 8);
  std::memcpy(out, &word, 4);
}

// Room for every byte the text can yield plus the spare byte of put_group.
size_t capacity_for(size_t length) { return length / 4 * 3 + 3; }

#if defined(__x86_64__)
// 32 characters at a time while they are all in the alphabet: each byte is
// checked against the five ranges and moved by its range's offset to its
// 6-bit value; multiply-adds then pack four values into 24 bits per 32-bit
// lane, and a byte shuffle lays the three bytes of every lane out in order.
// Stops before the first block holding anything else. Each store writes 8
// spare bytes past the 24 it yields, so the loop stays 48 characters short
// of the end, where the output has room for them.
__attribute__((target("avx2"))) inline __m256i in_range(__m256i c, char lo, char hi) {
  // Signed compares: bytes from 0x80 up are negative and fall outside.
  return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(char(lo - 1))),
                          _mm256_cmpgt_epi8(_mm256_set1_epi8(char(hi + 1)), c));
}

__attribute__((target("avx2"))) void decode_blocks_avx2(const unsigned char* s, size_t n, size_t& i, char*& out) {
  const __m256i pair_weights = _mm256_set1_epi32(0x01400140);
  const __m256i quad_weights = _mm256_set1_epi32(0x00011000);
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  while (i + 48 <= n) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i upper = in_range(c, 'A', 'Z');
    const __m256i lower = in_range(c, 'a', 'z');
    const __m256i digit = in_range(c, '0', '9');
    const __m256i plus = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('+'));
    const __m256i slash = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/'));
    const __m256i valid =
        _mm256_or_si256(_mm256_or_si256(upper, lower), _mm256_or_si256(digit, _mm256_or_si256(plus, slash)));
    if (_mm256_movemask_epi8(valid) != -1) return;
    __m256i offset = _mm256_and_si256(upper, _mm256_set1_epi8(-'A'));
    offset = _mm256_or_si256(offset, _mm256_and_si256(lower, _mm256_set1_epi8(char(26 - 'a'))));
    offset = _mm256_or_si256(offset, _mm256_and_si256(digit, _mm256_set1_epi8(char(52 - '0'))));
    offset = _mm256_or_si256(offset, _mm256_and_si256(plus, _mm256_set1_epi8(char(62 - '+'))));
    offset = _mm256_or_si256(offset, _mm256_and_si256(slash, _mm256_set1_epi8(char(63 - '/'))));
    const __m256i values = _mm256_add_epi8(c, offset);
    const __m256i pairs = _mm256_maddubs_epi16(values, pair_weights);  // a*64+b, c*64+d
    const __m256i quads = _mm256_madd_epi16(pairs, quad_weights);      // 24 bits per lane
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, order), lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    out += 24;
    i += 32;
  }
}

const bool kHasAvx2 = [] {
  __builtin_cpu_init();  // this may run before the library's own start-up code
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// One step of the exact rules. Returns false at "=" (done) or on a bad byte
// (`bad` set); true to go on.
struct Exact {
  std::uint32_t acc = 0;
  unsigned pending = 0;
  bool bad = false;

  bool step(unsigned char c, char*& out) {
    const std::uint8_t v = kValues[c];
    if (v < 64) {
      acc = ((acc << 6) | v) & 0xFFFF;
      if (pending < 2) {
        pending += 6;
      } else {
        pending -= 2;
        *out++ = char((acc >> pending) & 0xFF);
      }
      return true;
    }
    if (v == kSkip) return true;
    if (v == kBad) bad = true;
    return false;
  }
};

}  // namespace

std::expected<std::string, std::string> decode_base64_chunk(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  bool bad = false;
  std::string out;
  out.resize_and_overwrite(capacity_for(n), [&](char* buffer, size_t) {
    char* o = buffer;
    size_t i = 0;
    Exact exact;
    while (i < n) {
      // Whole groups decode the same way as the exact rules whenever no bits
      // are pending: four characters, three bytes, nothing left over.
      if (exact.pending == 0) {
#if defined(__x86_64__)
        if (kHasAvx2) decode_blocks_avx2(s, n, i, o);
#endif
        while (i + 16 <= n) {
          const std::uint32_t a = group(s + i), b = group(s + i + 4), c = group(s + i + 8), d = group(s + i + 12);
          if ((a | b | c | d) & kNotAlphabet) break;
          put_group(o, a);
          put_group(o + 3, b);
          put_group(o + 6, c);
          put_group(o + 9, d);
          o += 12;
          i += 16;
        }
        while (i + 4 <= n) {
          const std::uint32_t a = group(s + i);
          if (a & kNotAlphabet) break;
          put_group(o, a);
          o += 3;
          i += 4;
        }
        if (i >= n) break;
      }
      if (!exact.step(s[i++], o)) break;
    }
    bad = exact.bad;
    return bad ? 0 : size_t(o - buffer);
  });
  if (bad) return std::unexpected(kBadBase64);
  return out;
}

namespace detail {

std::expected<std::string, std::string> decode_base64_exact(std::string_view text) {
  std::string out;
  out.reserve(capacity_for(text.size()));
  std::uint32_t acc = 0;
  unsigned pending = 0;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    else if (c == '=') break;
    else return std::unexpected(kBadBase64);
    acc = (acc * 64 + std::uint32_t(value)) & 0xFFFF;
    if (pending < 2) {
      pending += 6;
    } else {
      pending -= 2;
      out.push_back(char((acc >> pending) & 0xFF));
    }
  }
  return out;
}

}  // namespace detail

}  // namespace zorvi
