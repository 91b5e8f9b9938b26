/*
 * Checks shell::read_json against fixed tables and against nlohmann::json used as a reference
 * parser. Tables pin the accepted values, number types, error offsets and nesting limits, and most
 * inputs also pass through a comparison that demands the same verdict and an identical value from
 * both parsers. A seeded generator writes grammatical documents, which are compared as they stand
 * and again after small random edits. Seeds are constants, so a run draws the same random numbers
 * each time.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "shell/json_reader.h"

namespace {

using shell::Json;
using shell::JsonErrorKind;
using shell::read_json;

// 1,048,576 levels, far beyond what the inputs read with it contain, so a refusal there has to be
// about syntax and never about depth.
constexpr int kNoLimit = 1 << 20;

// Equal in type as well as value (0 as unsigned is not 0 as signed), floats
// bit for bit (-0.0 is not 0.0).
bool same(const Json& a, const Json& b) {
  // nlohmann's own == converts between number types, so 0 unsigned equals 0 signed there.
  // Comparing the types first is what makes a wrong number type show up.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::array: {
      auto& x = a.get_ref<const Json::array_t&>();
      auto& y = b.get_ref<const Json::array_t&>();
      // Equal sizes are needed before the loop, which indexes both arrays with the bound of the
      // first.
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!same(x[i], y[i])) return false;
      return true;
    }
    case Json::value_t::object: {
      auto& x = a.get_ref<const Json::object_t&>();
      auto& y = b.get_ref<const Json::object_t&>();
      if (x.size() != y.size()) return false;
      // Objects keep their members sorted by name, so walking both in step pairs up equal names
      // whatever their order in the text. The size check above keeps j from running past its end.
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
        if (i->first != j->first || !same(i->second, j->second)) return false;
      return true;
    }
    case Json::value_t::number_float: {
      double x = a.get<double>(), y = b.get<double>();
      // With == on doubles, -0.0 would equal 0.0 and a lost sign would go unnoticed.
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default:
      return a == b;
  }
}

// Makes arbitrary bytes readable in failure messages: printable ASCII stays, other bytes become
// \xHH, and only the first 200 bytes are shown.
std::string printable(std::string_view text) {
  std::string out;
  // Read as unsigned char, since a negative char would be widened with its sign and print as more
  // than two hex digits.
  for (unsigned char c : text.substr(0, 200)) {
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  if (text.size() > 200) out += "...";
  return out;
}

// Both readers accept or both refuse, and accepted values are the same.
// Two known differences: nlohmann skips a leading byte order mark, and takes
// a NUL byte after the value for the end of the input; ours refuses both.
void expect_like_nlohmann(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return;
  // No callback and no exceptions: a refusal comes back as a discarded value, which is tested
  // below.
  Json theirs = Json::parse(text, nullptr, false);
  auto ours = read_json(text, kNoLimit);
  // Only when nlohmann accepted and our reader stopped exactly on a NUL is the text cut there and
  // read again. For "1", NUL, "x", nlohmann yields 1 and our reader stops at offset 1, so the
  // second reading sees just "1". The size test comes first because an error at the end of the
  // input has an offset with no byte behind it.
  if (!ours && !theirs.is_discarded() && ours.error().offset < text.size() && text[ours.error().offset] == '\0') {
    text = text.substr(0, ours.error().offset);
    ours = read_json(text, kNoLimit);
  }
  if (theirs.is_discarded()) {
    // The refusal also has to be of kind invalid; too_deep would mean the limit and not the
    // grammar had decided.
    EXPECT_FALSE(ours.has_value()) << "accepted what nlohmann refuses: " << printable(text);
    if (!ours) {
      EXPECT_EQ(ours.error().kind, JsonErrorKind::invalid) << printable(text);
    }
  } else {
    // This ASSERT leaves only this helper, not the test that called it. Loops that want to stop
    // after a mismatch must ask HasFailure() themselves.
    ASSERT_TRUE(ours.has_value()) << "refused what nlohmann accepts: " << printable(text) << " ("
                                  << ours.error().message << ")";
    EXPECT_TRUE(same(*ours, theirs)) << printable(text) << "\n ours:   " << ours->dump()
                                     << "\n theirs: " << theirs.dump();
  }
}

struct Case {
  std::string_view input;
  std::optional<std::string_view> dump;  // nullopt: refused
};

TEST(JsonReader, AcceptsAndRefusesLikeStrictJson) {
  using namespace std::string_view_literals;
  // Expected texts are in the form dump() writes, not that of the input: members are sorted by
  // name, white space is gone and escapes are decoded where JSON allows it. A repeated name keeps
  // its last value, so a given as 1, 2 and [4] ends as [4]. Integers outside the 64-bit ranges
  // turn into doubles; a number too large for a double is refused, whereas one too small becomes
  // zero with its sign kept.
  const Case cases[] = {
      // the command shape and surrounding white space
      {R"({"key":"k","cmd":"plugin:app|version","args":{}})", R"({"args":{},"cmd":"plugin:app|version","key":"k"})"},
      {" \t\r\n[ 1 , 2 ]\n ", "[1,2]"},
      {"{ \"a\" : [ ] , \"b\" : { } }", R"({"a":[],"b":{}})"},
      {"\"\"", "\"\""},
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\f1", std::nullopt},
      {"1\v", std::nullopt},
      {"\xEF\xBB\xBF{}", std::nullopt},
      {"\xC2\xA0" "1", std::nullopt},
      {"1 2", std::nullopt},
      {"{}{}", std::nullopt},
      {"[1]x", std::nullopt},
      // structure
      {"[1,]", std::nullopt},
      {"[,1]", std::nullopt},
      {"[1,,2]", std::nullopt},
      {"{\"a\":1,}", std::nullopt},
      {"{,}", std::nullopt},
      {"{\"a\"}", std::nullopt},
      {"{\"a\" 1}", std::nullopt},
      {"{\"a\"::1}", std::nullopt},
      {"{a:1}", std::nullopt},
      {"{'a':1}", std::nullopt},
      {"{1:1}", std::nullopt},
      {"[1}", std::nullopt},
      {"{\"a\":1]", std::nullopt},
      {"[", std::nullopt},
      {"[1", std::nullopt},
      {"{\"a\":", std::nullopt},
      {"]", std::nullopt},
      {"[1]]", std::nullopt},
      {"{\"a\":1,\"a\":2,\"b\":3,\"a\":[4]}", R"({"a":[4],"b":3})"},
      {"[1 /* no */]", std::nullopt},
      {"[1] // no", std::nullopt},
      // literals
      {"tru", std::nullopt},
      {"True", std::nullopt},
      {"nulll", std::nullopt},
      {"[nul]", std::nullopt},
      {"NaN", std::nullopt},
      {"Infinity", std::nullopt},
      {"-Infinity", std::nullopt},
      // numbers
      {"0", "0"},
      {"-0", "0"},
      {"-0.0", "-0.0"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e+18"},
      {"1e308", "1e+308"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"1.7976931348623159e308", std::nullopt},
      {"1e400", std::nullopt},
      {"-1e400", std::nullopt},
      {"5e-324", "5e-324"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"1E+2", "100.0"},
      {"2.5e-3", "0.0025"},
      {"0.1", "0.1"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {"01", std::nullopt},
      {"-01", std::nullopt},
      {"00", std::nullopt},
      {"+1", std::nullopt},
      {"-", std::nullopt},
      {".5", std::nullopt},
      {"1.", std::nullopt},
      {"1.e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"0x10", std::nullopt},
      {"1_000", std::nullopt},
      {"- 1", std::nullopt},
      // strings: escapes
      {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
      {R"("\u0041\u00e9\u20AC")", "\"A\xC3\xA9\xE2\x82\xAC\""},
      {R"("\u0000")", R"("\u0000")"},
      {R"("\u007F\u0080\u07FF\u0800\uFFFF")", "\"\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\""},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {R"("\uDBFF\uDFFF")", "\"\xF4\x8F\xBF\xBF\""},
      {R"("\ud800")", std::nullopt},
      {R"("\udc00")", std::nullopt},
      {R"("\ud800\u0041")", std::nullopt},
      {R"("\ud800\ud800")", std::nullopt},
      {R"("\ud800x")", std::nullopt},
      {R"("\ude00\ud83d")", std::nullopt},
      {R"("\u12")", std::nullopt},
      {R"("\u12G4")", std::nullopt},
      {R"("\U0041")", std::nullopt},
      {R"("\x41")", std::nullopt},
      {R"("\a")", std::nullopt},
      {R"("\')", std::nullopt},
      {"\"\\", std::nullopt},
      {"\"abc", std::nullopt},
      {"'abc'", std::nullopt},
      // strings: raw bytes
      {"\"\x7F\"", "\"\x7F\""},
      {"\"\x01\"", std::nullopt},
      {"\"a\tb\"", std::nullopt},
      {"\"a\nb\"", std::nullopt},
      {"\"a\x00b\""sv, std::nullopt},
      {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"\"\xEF\xBF\xBF\"", "\"\xEF\xBF\xBF\""},
      {"\"\xC0\x80\"", std::nullopt},          // overlong NUL
      {"\"\xC1\xBF\"", std::nullopt},          // overlong
      {"\"\xE0\x9F\xBF\"", std::nullopt},      // overlong
      {"\"\xF0\x8F\xBF\xBF\"", std::nullopt},  // overlong
      {"\"\xED\xA0\x80\"", std::nullopt},      // an encoded surrogate
      {"\"\xF4\x90\x80\x80\"", std::nullopt},  // above U+10FFFF
      {"\"\xF5\x80\x80\x80\"", std::nullopt},
      {"\"\x80\"", std::nullopt},
      {"\"\xC3\"", std::nullopt},
      {"\"\xE2\x82\"", std::nullopt},
      {"\"\xC3\x28\"", std::nullopt},
      {"\"\xFF\"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.input));
    auto got = read_json(c.input, kNoLimit);
    if (c.dump) {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      // The dump alone cannot tell 0 signed from 0 unsigned; the comparison with nlohmann at the
      // end of the loop covers the type.
      EXPECT_EQ(got->dump(), *c.dump);
    } else {
      ASSERT_FALSE(got.has_value()) << got->dump();
      EXPECT_EQ(got.error().kind, JsonErrorKind::invalid);
      EXPECT_TRUE(got.error().message.starts_with("invalid JSON at byte "));
    }
    expect_like_nlohmann(c.input);
  }
}

TEST(JsonReader, GivesNumbersTheTypesNlohmannGives) {
  struct NumberCase {
    const char* input;
    Json::value_t type;
  };
  // The pairs sit on the borders between types. 18446744073709551615 is the largest uint64_t and
  // one more gives a float; -9223372036854775808 is the smallest int64_t and one less gives a
  // float. A minus sign makes even zero signed, and a fraction or exponent makes a float even of a
  // whole number.
  const NumberCase cases[] = {
      {"0", Json::value_t::number_unsigned},
      {"-0", Json::value_t::number_integer},
      {"18446744073709551615", Json::value_t::number_unsigned},
      {"18446744073709551616", Json::value_t::number_float},
      {"-9223372036854775808", Json::value_t::number_integer},
      {"-9223372036854775809", Json::value_t::number_float},
      {"1.0", Json::value_t::number_float},
      {"1e0", Json::value_t::number_float},
  };
  for (const auto& c : cases) {
    auto got = read_json(c.input, 1);
    ASSERT_TRUE(got.has_value()) << c.input;
    EXPECT_EQ(got->type(), c.type) << c.input;
  }
  // The loop has already asserted that these two inputs are accepted, so the results are
  // dereferenced directly. Their exact values show that the extremes neither wrap nor round.
  EXPECT_EQ(read_json("-9223372036854775808", 1)->get<int64_t>(), INT64_MIN);
  EXPECT_EQ(read_json("18446744073709551615", 1)->get<uint64_t>(), UINT64_MAX);
  // -0.0 compares equal to 0.0, so only the sign bit can show that the minus survived.
  EXPECT_TRUE(std::signbit(read_json("-0.0", 1)->get<double>()));
}

TEST(JsonReader, ErrorsTellWhereReadingStopped) {
  struct ErrorCase {
    const char* input;
    size_t offset;
  };
  // Offsets count bytes from zero and point at the first byte that cannot continue the document.
  // In [1,] that is the bracket at 3, since a value must follow the comma. For a broken UTF-8
  // sequence it is the lead byte: C3 28 after the opening quote reports 1, not 2.
  const ErrorCase cases[] = {
      {"", 0}, {"[1,]", 3}, {"{\"a\" 1}", 5}, {"\"ab\x01\"", 3}, {"[1] x", 4}, {"\"\xC3\x28\"", 1},
  };
  for (const auto& c : cases) {
    auto got = read_json(c.input, 8);
    ASSERT_FALSE(got.has_value()) << printable(c.input);
    EXPECT_EQ(got.error().offset, c.offset) << printable(c.input);
    EXPECT_TRUE(got.error().message.starts_with("invalid JSON at byte " + std::to_string(c.offset) + ": "))
        << got.error().message;
  }
}

// The bulk scan reads 64 and 16 bytes at a time: every kind of stop byte at
// every position across those blocks, and at the very end of the input.
TEST(JsonReader, FindsStopBytesAtEveryPositionOfTheBulkScan) {
  // The mix holds bytes that end a string, start an escape, are forbidden as control characters,
  // or form valid and broken UTF-8.
  const char* stops[] = {"\"", "\\n", "\\u00e9", "\x01", "\x1F", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF", "\xC3", "\x80"};
  for (const char* stop : stops) {
    // 140 letters fill two 64-byte blocks and leave 12 over, so the stop also lands on the block
    // borders and in the shorter remainder.
    for (size_t at = 0; at < 140; ++at) {
      std::string inner = std::string(at, 'a') + stop + std::string(140 - at, 'b');
      SCOPED_TRACE(printable(stop) + " at " + std::to_string(at));
      expect_like_nlohmann("\"" + inner + "\"");
      // The extra bracket moves the string one byte further into the input, which changes its
      // position relative to the start of the text.
      expect_like_nlohmann("[\"" + inner + "\"]");
      // Nothing follows the stop here, so a multi-byte sequence or an escape ends exactly where
      // the input does. When the stop is the quote itself, the text is a complete string and both
      // readers have to accept it.
      expect_like_nlohmann("\"" + std::string(at, 'a') + stop);  // unterminated
    }
  }
}

TEST(JsonReader, AllowsNestingUpToTheLimitAndNoDeeper) {
  auto arrays = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  auto objects = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "{\"a\":";
    s += "1";
    return s + std::string(n, '}');
  };
  // Alternates objects and arrays, beginning with an object; closers are put in front so that they
  // come out in reverse order. mixed(2) gives {"k":[0,null]}.
  auto mixed = [](int n) {
    std::string open, close;
    for (int i = 0; i < n; ++i) {
      open += i % 2 ? "[0," : "{\"k\":";
      close.insert(0, i % 2 ? "]" : "}");
    }
    return open + "null" + close;
  };
  for (int limit : {1, 2, 7, 256}) {
    // The unary plus turns each lambda into a plain function pointer. Without it the three have
    // different types and cannot share one braced list.
    for (auto make : {+arrays, +objects, +mixed}) {
      // The same shape at exactly the limit and one level above it, so an error of one in either
      // direction fails.
      std::string within = make(limit), beyond = make(limit + 1);
      SCOPED_TRACE(printable(beyond));
      EXPECT_TRUE(read_json(within, limit).has_value());
      auto got = read_json(beyond, limit);
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().kind, JsonErrorKind::too_deep);
      EXPECT_EQ(got.error().message.find("nested too deeply") == std::string::npos, false) << got.error().message;
    }
  }
  // A bare scalar opens no container and therefore passes at limit 0, where even an empty array is
  // already too deep.
  EXPECT_TRUE(read_json("5", 0).has_value());
  EXPECT_EQ(read_json("[]", 0).error().kind, JsonErrorKind::too_deep);
  EXPECT_EQ(read_json("{}", -1).error().kind, JsonErrorKind::too_deep);
  // Only open containers count: siblings do not add up.
  EXPECT_TRUE(read_json("[[],[[]],{\"a\":[]},[{}],[[1]]]", 3).has_value());
}

TEST(JsonReader, RefusesAMillionLevelsWithoutCrashing) {
  constexpr size_t kDepth = 1'000'000;
  // The last two texts never close what they open. Expecting too_deep for them shows that the
  // limit stops the reading before the missing closers could be reported as invalid.
  const std::string texts[] = {
      std::string(kDepth, '[') + std::string(kDepth, ']'),
      std::string(kDepth, '['),
      [] {
        std::string s;
        for (size_t i = 0; i < kDepth; ++i) s += "{\"a\":";
        return s;
      }(),
  };
  for (const std::string& text : texts) {
    auto got = read_json(text, 256);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, JsonErrorKind::too_deep);
  }
  // The reader itself never recurses: a deep value within a high limit is
  // read (and destroyed) on an ordinary stack.
  constexpr size_t kReadable = 200'000;
  std::string deep = std::string(kReadable, '[') + std::string(kReadable, ']');
  // The limit equals the depth, so this is also an accepted case right at the limit.
  EXPECT_TRUE(read_json(deep, int(kReadable)).has_value());
}

TEST(JsonReader, KeepsABigStringWhole) {
  std::mt19937_64 rng(7);
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // 12 MiB of payload, long enough that the string is handled almost entirely by the bulk path.
  std::string data(12u << 20, 'A');
  // Taking the remainder by 64 picks among the 64 characters and leaves out the terminating NUL of
  // the array. None of them needs escaping in JSON.
  for (char& c : data) c = alphabet[rng() % 64];
  std::string text = R"({"key":"k","cmd":"zorvi_tirvak_chunk","args":{"id":3,"data":")" + data + "\"}}";
  auto got = read_json(text, 8);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ((*got)["args"]["data"].get_ref<const std::string&>(), data);
  // One escape near the end takes the slower path through the same run.
  text.insert(text.size() - 10, "\\n");
  got = read_json(text, 8);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  data.insert(data.size() - 7, "\n");
  EXPECT_EQ((*got)["args"]["data"].get_ref<const std::string&>(), data);
}

// Random documents written as text, so that every spelling the grammar allows
// (exponents, escapes, white space) turns up.
class Writer {
 public:
  explicit Writer(uint64_t seed) : rng_(seed) {}

  std::string document() {
    std::string out;
    space(out);
    value(out, 0);
    space(out);
    return out;
  }

  // Handed out so that mutations draw from the same stream as the documents and one seed fixes the
  // whole run.
  std::mt19937_64& rng() { return rng_; }

 private:
  std::mt19937_64 rng_;

  // Gives 0 to n - 1; n must not be 0, as it is the divisor.
  size_t below(size_t n) { return size_t(rng_() % n); }

  // Adds one to three white space characters in about a third of the calls and nothing otherwise.
  // Call it only between tokens, since inside a number or literal it would break the document.
  void space(std::string& out) {
    static const char kSpace[] = " \t\n\r";
    if (below(3) == 0)
      for (size_t n = below(3) + 1; n; --n) out += kSpace[below(4)];
  }

  void value(std::string& out, int depth) {
    // Below depth 10 there are ten kinds, four of which are containers. From depth 10 on only the
    // six scalar choices remain, which ends the recursion and limits documents to ten nested
    // containers.
    size_t kind = below(depth < 10 ? 10 : 6);
    switch (kind) {
      case 0: out += "true"; break;
      case 1: out += "false"; break;
      case 2: out += "null"; break;
      case 3:
      case 4: number(out); break;
      case 5: string(out); break;
      case 6:
      case 7: {
        out += '[';
        space(out);
        for (size_t n = below(5), i = 0; i < n; ++i) {
          // The comma operator keeps both actions under the if, so the first element gets neither
          // a separator nor its white space.
          if (i) out += ',', space(out);
          value(out, depth + 1);
          space(out);
        }
        out += ']';
        break;
      }
      default: {
        out += '{';
        space(out);
        for (size_t n = below(5), i = 0; i < n; ++i) {
          if (i) out += ',', space(out);
          string(out);  // a few short names, so that some repeat
          space(out);
          out += ':';
          space(out);
          value(out, depth + 1);
          space(out);
        }
        out += '}';
      }
    }
  }

  void number(std::string& out) {
    // Values at the borders of the integer types, of double's range and of rounding. Two of them,
    // 1e400 and 1.7976931348623159e308, overflow a double, so a document that contains one must be
    // refused by both readers.
    static const char* kEdges[] = {
        "0", "-0", "-0.0", "0.0", "1", "-1", "18446744073709551615", "18446744073709551616",
        "-9223372036854775808", "-9223372036854775809", "9223372036854775807", "9223372036854775808",
        "1e308", "1.7976931348623157e308", "5e-324", "2e-324", "3e-324", "4.9406564584124654e-324",
        "2.2250738585072014e-308", "2.2250738585072011e-308", "1e-400", "1E+2", "0.1", "1e400",
        "1.7976931348623159e308", "123456789012345678901234567890", "0e0", "-0E-0", "1e-7",
        "99999999999999999999", "0.30000000000000004", "9007199254740993"};
    char buf[64];
    switch (below(5)) {
      case 0:
        out += kEdges[below(std::size(kEdges))];
        return;
      case 1:
        // The random shift spreads the results over all bit lengths; without it nearly all would
        // have 19 or 20 digits.
        out += std::to_string(rng_() >> below(64));
        return;
      case 2:
        // Shifting by at least one bit keeps the value below 2^63, so the cast fits and the
        // negation cannot overflow.
        out += std::to_string(-static_cast<int64_t>(rng_() >> (1 + below(63))));
        return;
      case 3: {
        uint64_t bits = rng_();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Random bits may form an infinity or a NaN, which printf would write as words that JSON
        // does not have.
        if (!std::isfinite(d)) d = 1.5;
        // 17 significant digits identify a double exactly, while %g gives short spellings with at
        // most six.
        std::snprintf(buf, sizeof buf, below(2) ? "%.17g" : "%g", d);
        out += buf;
        return;
      }
      default: {
        if (below(2)) out += '-';
        // The first digit is 1 to 9 because JSON allows no leading zero. Up to 24 digits follow,
        // enough to pass the 64-bit integers.
        out += char('1' + below(9));
        for (size_t n = below(25); n; --n) out += char('0' + below(10));
        if (below(2)) {
          out += '.';
          for (size_t n = below(25) + 1; n; --n) out += char('0' + below(10));
        }
        if (below(2)) {
          out += below(2) ? 'e' : 'E';
          if (below(2)) out += below(2) ? '+' : '-';
          // Exponents reach 339, so some numbers overflow to a refusal and others shrink to zero.
          out += std::to_string(below(340));
        }
      }
    }
  }

  void string(std::string& out) {
    out += '"';
    // Usually at most five pieces, which favours short and repeated names; one string in four may
    // have up to 39.
    size_t pieces = below(4) == 0 ? below(40) : below(6);
    for (size_t i = 0; i < pieces; ++i) {
      switch (below(9)) {
        case 0: {
          static const char* kEscapes[] = {"\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t"};
          out += kEscapes[below(8)];
          break;
        }
        case 1: {
          char buf[16];
          // Staying below D800 avoids the surrogates, which are valid only as a pair; the next
          // case writes those pairs.
          unsigned cp = unsigned(below(0xD800));
          std::snprintf(buf, sizeof buf, below(2) ? "\\u%04x" : "\\u%04X", cp);
          out += buf;
          break;
        }
        case 2: {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u%04x\\u%04X", unsigned(0xD800 + below(0x400)),
                        unsigned(0xDC00 + below(0x400)));
          out += buf;
          break;
        }
        case 3: {
          // A raw character of one to four bytes.
          static const unsigned kStarts[] = {0x20, 0x80, 0x800, 0xE000, 0x10000};
          static const unsigned kEnds[] = {0x7F, 0x800, 0xD800, 0x10000, 0x110000};
          // Picks a range first and a character within it second, so that the short encodings are
          // as frequent as the long ones. Ends are exclusive, and the gap between D800 and E000
          // leaves out the surrogates.
          size_t r = below(5);
          unsigned cp = kStarts[r] + unsigned(below(kEnds[r] - kStarts[r]));
          // A raw quote would end the string early and a raw backslash would start an escape.
          if (cp == '"' || cp == '\\') cp = 'q';
          utf8(out, cp);
          break;
        }
        case 4:
          // Runs of up to 149 equal letters are long enough to cross the 64-byte blocks of the
          // bulk scan.
          out += std::string(below(150), char('a' + below(26)));
          break;
        default:
          out += char('a' + below(4));
      }
    }
    out += '"';
  }

  // Encodes one code point in the shortest form. E9 takes the two-byte branch: C0 | 3 gives C3 and
  // 80 | 29 gives A9. It does not check for surrogates or values above 10FFFF, so the caller must
  // keep them out.
  static void utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | cp >> 6);
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | cp >> 12);
      out += char(0x80 | (cp >> 6 & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | cp >> 18);
      out += char(0x80 | (cp >> 12 & 0x3F));
      out += char(0x80 | (cp >> 6 & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
};

// Bytes that matter to the grammar, and a few that break UTF-8 or strings.
char interesting_byte(std::mt19937_64& rng) {
  static const char kBytes[] = "{}[],:\"\\ \t\n\r0123456789-+.eEtrufalsnu/bfx\x01\x1F\x7F\x80\xBF\xC3\xED\xF0\xFF";
  // A quarter of the draws are arbitrary bytes, so values missing from the list turn up too.
  if (rng() % 4 == 0) return char(rng());
  // The size is reduced by one to leave out the terminating NUL of the literal.
  return kBytes[rng() % (sizeof kBytes - 1)];
}

// Applies one to three small edits to its own copy of the text. The result may still be valid
// JSON, which is why callers compare verdicts and do not expect a refusal.
std::string mutate(std::string text, std::mt19937_64& rng) {
  for (size_t ops = 1 + rng() % 3; ops; --ops) {
    // Chosen anew for each edit, because the previous one may have changed the length or emptied
    // the text. On empty text the position is 0, which insert, erase, resize and substr accept;
    // the edits that index a byte test for emptiness.
    size_t at = text.empty() ? 0 : size_t(rng() % text.size());
    switch (rng() % 6) {
      case 0:
        if (!text.empty()) text[at] = interesting_byte(rng);
        break;
      case 1:
        text.insert(text.begin() + ptrdiff_t(at), interesting_byte(rng));
        break;
      case 2:
        // erase stops at the end of the text, so a count beyond it is harmless.
        text.erase(at, 1 + rng() % 4);
        break;
      case 3:
        text.resize(at);
        break;
      case 4: {
        // Repeat a piece elsewhere: duplicated members, doubled commas.
        size_t from = text.empty() ? 0 : size_t(rng() % text.size());
        std::string piece = text.substr(from, 1 + rng() % 8);
        text.insert(at, piece);
        break;
      }
      default:
        // Flipping one bit can turn a valid UTF-8 sequence into a broken one or a digit into
        // punctuation.
        if (!text.empty()) text[at] ^= char(1u << (rng() % 8));
    }
  }
  return text;
}

TEST(JsonReader, MatchesNlohmannOnRandomDocumentsAndTheirMutations) {
  Writer writer(20240611);
  for (int i = 0; i < 4000; ++i) {
    std::string text = writer.document();
    expect_like_nlohmann(text);
    for (int m = 0; m < 8; ++m) expect_like_nlohmann(mutate(text, writer.rng()));
    // Checked once per document, after its nine comparisons, so that one defect does not print
    // thousands of failures. The index tells how far the seeded run got.
    if (HasFailure()) {
      ADD_FAILURE() << "stopping at document " << i;
      return;
    }
  }
}

TEST(JsonReader, NeverCrashesOnRandomBytes) {
  std::mt19937_64 rng(99);
  std::string text;
  for (int i = 0; i < 50000; ++i) {
    text.clear();
    // Up to 47 bytes, about half from the grammar's own alphabet, so that some inputs get past the
    // first byte before they fail.
    for (size_t n = rng() % 48; n; --n) text += rng() % 2 ? interesting_byte(rng) : char(rng());
    expect_like_nlohmann(text);
    if (HasFailure()) return;
  }
}

}  // namespace
