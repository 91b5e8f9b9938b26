#include "shell/json_reader.h"

#include <glib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shell/utf8.h"

namespace shell {

namespace {

// Bytes that end a plain run inside a string: the quote, the backslash,
// control bytes (refused) and non-ASCII bytes (checked as UTF-8).
constexpr std::array<bool, 256> kStringStop = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\';
  return t;
}();

inline bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

#if defined(__SSE2__)
// The bit mask of stop bytes among 16. A signed compare against 0x20 catches
// both the control bytes and every byte of 0x80 and above.
inline unsigned stop_mask(__m128i v) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                             _mm_cmplt_epi8(v, space));
  return unsigned(_mm_movemask_epi8(hit));
}
#endif

// The first stop byte at or after p, or end.
inline const char* find_string_stop(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 64) {
    auto* u = reinterpret_cast<const __m128i*>(p);
    unsigned m0 = stop_mask(_mm_loadu_si128(u));
    unsigned m1 = stop_mask(_mm_loadu_si128(u + 1));
    unsigned m2 = stop_mask(_mm_loadu_si128(u + 2));
    unsigned m3 = stop_mask(_mm_loadu_si128(u + 3));
    uint64_t m = uint64_t(m0) | uint64_t(m1) << 16 | uint64_t(m2) << 32 | uint64_t(m3) << 48;
    if (m) return p + __builtin_ctzll(m);
    p += 64;
  }
  while (end - p >= 16) {
    unsigned m = stop_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (m) return p + __builtin_ctz(m);
    p += 16;
  }
#endif
  while (p < end && !kStringStop[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at p, or -1.
inline long hex4(const char* p) {
  int a = hex_digit(p[0]), b = hex_digit(p[1]), c = hex_digit(p[2]), d = hex_digit(p[3]);
  if ((a | b | c | d) < 0) return -1;
  return long(a) << 12 | long(b) << 8 | long(c) << 4 | long(d);
}

// The open containers, innermost last. Small messages stay in the inline
// part, so they cost no allocation here.
class OpenStack {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Json* back() const { return size_ <= kInline ? inline_[size_ - 1] : spill_.back(); }
  void push(Json* j) {
    if (size_ < kInline) inline_[size_] = j;
    else spill_.push_back(j);
    ++size_;
  }
  void pop() {
    if (size_ > kInline) spill_.pop_back();
    --size_;
  }

 private:
  static constexpr size_t kInline = 32;
  Json* inline_[kInline];
  std::vector<Json*> spill_;
  size_t size_ = 0;
};

class Reader {
 public:
  Reader(std::string_view text, int max_depth)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()),
        max_depth_(max_depth < 0 ? 0 : size_t(max_depth)) {}

  std::expected<Json, JsonError> run() {
    Json root;
    if (!read_document(root)) return std::unexpected(std::move(error_));
    return root;
  }

 private:
  const char* begin_;
  const char* p_;
  const char* end_;
  size_t max_depth_;
  OpenStack open_;
  JsonError error_{};

  bool fail(const char* at, const char* reason, JsonErrorKind kind = JsonErrorKind::invalid) {
    size_t offset = size_t(at - begin_);
    error_.kind = kind;
    error_.offset = offset;
    error_.message = "invalid JSON at byte " + std::to_string(offset) + ": " + reason;
    return false;
  }

  void skip_space() {
    while (p_ < end_ && is_space(*p_)) ++p_;
  }

  bool read_document(Json& root) {
    skip_space();
    Json* slot = &root;
    for (;;) {
      if (!read_value(slot)) return false;
      // A value is complete: close containers until one asks for more.
      for (;;) {
        skip_space();
        if (open_.empty()) {
          if (p_ != end_) return fail(p_, "unexpected character after the value");
          return true;
        }
        Json& top = *open_.back();
        bool object = top.is_object();
        if (p_ == end_) return fail(p_, "unexpected end of input");
        if (*p_ == ',') {
          ++p_;
          skip_space();
          if (object) {
            if (!read_member_name(top, slot)) return false;
          } else {
            slot = &top.get_ref<Json::array_t&>().emplace_back();
          }
          break;
        }
        if (*p_ == (object ? '}' : ']')) {
          ++p_;
          open_.pop();
          continue;
        }
        return fail(p_, object ? "expected ',' or '}'" : "expected ',' or ']'");
      }
    }
  }

  // Reads one value into *slot. An opened container that is not empty leaves
  // slot at its first element and returns to the caller's loop.
  bool read_value(Json*& slot) {
    for (;;) {
      if (p_ == end_) return fail(p_, "unexpected end of input");
      switch (*p_) {
        case '{': {
          if (open_.size() >= max_depth_) return fail(p_, "nested too deeply", JsonErrorKind::too_deep);
          *slot = Json(Json::value_t::object);
          open_.push(slot);
          ++p_;
          skip_space();
          if (p_ < end_ && *p_ == '}') {
            ++p_;
            open_.pop();
            return true;
          }
          if (!read_member_name(*slot, slot)) return false;
          continue;
        }
        case '[': {
          if (open_.size() >= max_depth_) return fail(p_, "nested too deeply", JsonErrorKind::too_deep);
          *slot = Json(Json::value_t::array);
          open_.push(slot);
          ++p_;
          skip_space();
          if (p_ < end_ && *p_ == ']') {
            ++p_;
            open_.pop();
            return true;
          }
          slot = &slot->get_ref<Json::array_t&>().emplace_back();
          continue;
        }
        case '"': {
          ++p_;
          std::string text;
          if (!read_string(text)) return false;
          *slot = std::move(text);
          return true;
        }
        case 't':
          return read_literal("true", 4, slot, Json(true));
        case 'f':
          return read_literal("false", 5, slot, Json(false));
        case 'n':
          return read_literal("null", 4, slot, Json(nullptr));
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
          return read_number(*slot);
        default:
          return fail(p_, "unexpected character");
      }
    }
  }

  bool read_literal(const char* word, size_t n, Json* slot, Json value) {
    if (size_t(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return fail(p_, "invalid literal");
    p_ += n;
    *slot = std::move(value);
    return true;
  }

  // At a member's name inside `object`: reads it and the colon, and points
  // slot at the member's value. A repeated name replaces the earlier value.
  bool read_member_name(Json& object, Json*& slot) {
    if (p_ == end_) return fail(p_, "unexpected end of input");
    if (*p_ != '"') return fail(p_, "expected a member name");
    ++p_;
    std::string name;
    if (!read_string(name)) return false;
    skip_space();
    if (p_ == end_) return fail(p_, "unexpected end of input");
    if (*p_ != ':') return fail(p_, "expected ':'");
    ++p_;
    skip_space();
    auto& members = object.get_ref<Json::object_t&>();
    slot = &members.try_emplace(std::move(name)).first->second;
    return true;
  }

  // After the opening quote: reads through the closing one.
  bool read_string(std::string& out) {
    const char* run = p_;
    const char* q = find_string_stop(p_, end_);
    if (q < end_ && *q == '"') {
      out.assign(run, q);
      p_ = q + 1;
      return true;
    }
    for (;;) {
      if (q == end_) return fail(q, "unterminated string");
      unsigned char c = static_cast<unsigned char>(*q);
      if (c == '"') {
        out.append(run, q);
        p_ = q + 1;
        return true;
      }
      if (c == '\\') {
        out.append(run, q);
        p_ = q;
        if (!read_escape(out)) return false;
        run = p_;
      } else if (c < 0x20) {
        return fail(q, "control character in string");
      } else {
        // Runs of non-ASCII text are checked here without going back to the
        // bulk scan for each character.
        do {
          const Utf8Char d = decode_utf8(std::string_view(q, size_t(end_ - q)), 0);
          if (!d.valid) return fail(q, "invalid UTF-8");
          q += d.length;
        } while (q < end_ && static_cast<unsigned char>(*q) >= 0x80);
        p_ = q;
      }
      q = find_string_stop(p_, end_);
    }
  }

  // At a backslash: appends what the escape stands for.
  bool read_escape(std::string& out) {
    if (end_ - p_ < 2) return fail(p_, "unterminated string");
    char e = p_[1];
    char plain;
    switch (e) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': return read_unicode_escape(out);
      default: return fail(p_, "invalid escape");
    }
    out.push_back(plain);
    p_ += 2;
    return true;
  }

  bool read_unicode_escape(std::string& out) {
    long cp = end_ - p_ >= 6 ? hex4(p_ + 2) : -1;
    if (cp < 0) return fail(p_, "invalid \\u escape");
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(p_, "lone surrogate in \\u escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      long low = end_ - p_ >= 12 && p_[6] == '\\' && p_[7] == 'u' ? hex4(p_ + 8) : -1;
      if (low < 0xDC00 || low > 0xDFFF) return fail(p_, "lone surrogate in \\u escape");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      p_ += 6;
    }
    p_ += 6;
    append_utf8(out, static_cast<char32_t>(cp));
    return true;
  }

  // Integers that fit become unsigned (non-negative) or signed (negative)
  // numbers; everything else is a correctly rounded double.
  bool read_number(Json& slot) {
    const char* start = p_;
    const char* q = p_;
    bool negative = *q == '-';
    if (negative) ++q;
    if (q == end_ || !is_digit(*q)) return fail(start, "invalid number");
    uint64_t magnitude = 0;
    bool overflow = false;
    if (*q == '0') {
      ++q;
    } else {
      for (; q < end_ && is_digit(*q); ++q) {
        overflow |= __builtin_mul_overflow(magnitude, 10u, &magnitude);
        overflow |= __builtin_add_overflow(magnitude, unsigned(*q - '0'), &magnitude);
      }
    }
    bool integral = true;
    if (q < end_ && *q == '.') {
      ++q;
      if (q == end_ || !is_digit(*q)) return fail(q, "invalid number");
      while (q < end_ && is_digit(*q)) ++q;
      integral = false;
    }
    if (q < end_ && (*q == 'e' || *q == 'E')) {
      ++q;
      if (q < end_ && (*q == '+' || *q == '-')) ++q;
      if (q == end_ || !is_digit(*q)) return fail(q, "invalid number");
      while (q < end_ && is_digit(*q)) ++q;
      integral = false;
    }
    p_ = q;
    if (integral && !overflow) {
      constexpr uint64_t kMinMagnitude = uint64_t(1) << 63;
      if (!negative) {
        slot = magnitude;
        return true;
      }
      if (magnitude <= kMinMagnitude) {
        slot = magnitude == kMinMagnitude ? INT64_MIN : -static_cast<int64_t>(magnitude);
        return true;
      }
    }
    double value = 0;
    auto [end, ec] = std::from_chars(start, q, value);
    if (ec == std::errc::result_out_of_range) {
      // Too large or too small for a double: strtod's answer tells which;
      // an underflow gives zero as nlohmann keeps it, an overflow is refused.
      std::string token(start, q);
      value = g_ascii_strtod(token.c_str(), nullptr);
      if (!std::isfinite(value)) return fail(start, "number out of range");
    } else if (ec != std::errc() || end != q) {
      return fail(start, "invalid number");
    }
    slot = value;
    return true;
  }
};

}  // namespace

std::expected<Json, JsonError> read_json(std::string_view text, int max_depth) {
  try {
    return Reader(text, max_depth).run();
  } catch (...) {
    // Only allocation can throw while building the value; the text itself
    // must not need another allocation that could fail too.
    JsonError error{JsonErrorKind::no_memory, 0, {}};
    try {
      error.message = "invalid JSON: out of memory";
    } catch (...) {
    }
    return std::unexpected(std::move(error));
  }
}

}  // namespace shell
