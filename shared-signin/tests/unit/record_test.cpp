// Record rules, JSON form and the strict reader.
#include <gtest/gtest.h>

#include "shared_signin/record.h"
#include "shared_signin/store.h"

using namespace shared_signin;

namespace {
// Exactly 16 characters, the shortest token the rules accept.
const std::string kToken16 = "abcdefghijklmnop";
}

// An id has 1 to 64 characters, each an ASCII letter, digit, "_" or "-". Both sides of the upper
// limit are tried: 64 passes and 65 fails.
TEST(RecordRules, UserId) {
  EXPECT_TRUE(is_valid_user_id(std::string(64, 'a')));
  EXPECT_TRUE(is_valid_user_id("User_1-x"));
  EXPECT_TRUE(is_valid_user_id("7"));
  EXPECT_FALSE(is_valid_user_id(std::string(65, 'a')));
  EXPECT_FALSE(is_valid_user_id(""));
  EXPECT_FALSE(is_valid_user_id("a.b"));
  EXPECT_FALSE(is_valid_user_id("a b"));
  EXPECT_FALSE(is_valid_user_id("\xD9\x86"));  // a Persian letter
  EXPECT_FALSE(is_valid_user_id("a+b"));
}

// Length runs from 16 to 4096, tested on both sides of each limit. The character set leaves out
// spaces, commas and quotes.
TEST(RecordRules, RefreshToken) {
  EXPECT_TRUE(is_valid_refresh_token(kToken16));
  EXPECT_TRUE(is_valid_refresh_token(std::string(4096, 'x')));
  EXPECT_FALSE(is_valid_refresh_token(std::string(15, 'x')));
  EXPECT_FALSE(is_valid_refresh_token(std::string(4097, 'x')));
  EXPECT_TRUE(is_valid_refresh_token("abcdefgh=ijklmnop"));  // "=" in the middle
  EXPECT_TRUE(is_valid_refresh_token("AZaz09+-./=_~AZaz"));
  EXPECT_FALSE(is_valid_refresh_token("abcdefgh ijklmnop"));
  EXPECT_FALSE(is_valid_refresh_token("abcdefgh,ijklmnop"));
  EXPECT_FALSE(is_valid_refresh_token("abcdefgh\"ijklmnop"));
  // This check looks at characters only, so empty text passes; the length limits belong to
  // is_valid_refresh_token.
  EXPECT_TRUE(is_token_text(""));
}

// Reading the clock before and after the call brackets the stamp, so the test needs no tolerance.
TEST(NewRecord, StampsVersionAndTime) {
  const auto before = now_ms();
  const auto r = new_shared_record("user-1", kToken16);
  const auto after = now_ms();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->v, 1);
  EXPECT_EQ(r->user_id, "user-1");
  EXPECT_EQ(r->refresh_token, kToken16);
  EXPECT_GE(r->updated_at, before);
  EXPECT_LE(r->updated_at, after);
}

// An input that breaks either rule gives no record at all, so a caller cannot end up storing one
// that the reader would later reject.
TEST(NewRecord, RefusesBadInput) {
  EXPECT_FALSE(new_shared_record("", kToken16));
  EXPECT_FALSE(new_shared_record("a.b", kToken16));
  EXPECT_FALSE(new_shared_record("user", std::string(15, 'x')));
  EXPECT_FALSE(new_shared_record("user", "abcdefgh ijklmnop"));
}

// The text is compared byte for byte: fixed member order, no spaces, and "/" written without an
// escape. A negative time is written as it is; the writer does not clamp it.
TEST(RecordJson, ExactCompactForm) {
  const SharedRecord r{1, "u_1", "tok.tok/tok+tok=~", 1700000000123};
  EXPECT_EQ(shared_record_to_json(r),
            R"({"v":1,"user_id":"u_1","refresh_token":"tok.tok/tok+tok=~","updated_at":1700000000123})");
  const SharedRecord neg{1, "u", kToken16, -5};
  EXPECT_EQ(shared_record_to_json(neg), R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":-5})");
}

// The writer's output must satisfy the strict reader, including the time, which comes back
// unchanged.
TEST(RecordJson, RoundTrip) {
  const auto r = new_shared_record("abc", kToken16);
  ASSERT_TRUE(r);
  const auto back = parse_shared_record(shared_record_to_json(*r));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->user_id, "abc");
  EXPECT_EQ(back->refresh_token, kToken16);
  EXPECT_EQ(back->updated_at, r->updated_at);
}

// Members may come in any order, and unknown ones are skipped with all they contain, so the "v" of
// 9 inside "extra" does not clash with the real one. The array form goes by position: version,
// user id, token, time.
TEST(RecordReader, Accepts) {
  const struct {
    const char* name;
    std::string text;
    // Most rows use their own time, which shows that the reader took the value from the right
    // place. Past, future and int64 maximum are all legal.
    std::int64_t updated_at;
  } cases[] = {
      {"canonical", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":5})", 5},
      {"other order, spaces, extra member",
       " \t\r\n{ \"updated_at\" : 7 , \"extra\" : {\"deep\":[1,2,{\"v\":9}]}, \"refresh_token\":\"abcdefghijklmnop\","
       "\"v\":1,\"user_id\":\"u\" } \n",
       7},
      {"extra member twice is ignored",
       R"({"x":1,"x":"two","v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":1})", 1},
      {"array form", R"([1,"u","abcdefghijklmnop",9])", 9},
      {"negative time", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":-100})", -100},
      {"future time", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":99999999999999})",
       99999999999999},
      {"int64 max",
       R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":9223372036854775807})",
       9223372036854775807},
      {"escaped key and value",
       R"({"\u0076":1,"user_id":"\u0075","refresh_token":"abcdefghijklmnop","updated_at":0})", 0},
  };
  for (const auto& c : cases) {
    const auto r = parse_shared_record(c.text);
    // ASSERT rather than EXPECT, because the lines below read through the optional and must not
    // run when it is empty.
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_EQ(r->user_id, "u") << c.name;
    EXPECT_EQ(r->updated_at, c.updated_at) << c.name;
  }
}

// The reader gives no reason for a refusal: wrong type, broken JSON and a broken rule all end as
// an empty result, which callers can treat like a missing record.
TEST(RecordReader, RejectsAsAbsent) {
  const char* tok = "abcdefghijklmnop";
  // Arguments are pasted in as raw JSON, so the caller decides the type: 1 gives a number and "1"
  // with its quotes a string. This way each row can break one member and leave the others valid.
  const auto obj = [&](const std::string& v, const std::string& uid, const std::string& rt, const std::string& at) {
    return "{\"v\":" + v + ",\"user_id\":" + uid + ",\"refresh_token\":" + rt + ",\"updated_at\":" + at + "}";
  };
  // The quotes are part of the value, since obj adds none.
  const std::string q_tok = std::string("\"") + tok + "\"";
  // Numbers must be written as integers: 1.0 equals 1 and 1e3 equals 1000, yet both are refused.
  // 9223372036854775808 is one above the int64 maximum and must neither wrap nor be clamped. A
  // known member given twice is refused, unlike an unknown one. The array form needs exactly four
  // entries.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"v 2", obj("2", "\"u\"", q_tok, "1")},
      {"v 0", obj("0", "\"u\"", q_tok, "1")},
      {"v 1.0", obj("1.0", "\"u\"", q_tok, "1")},
      {"v 256", obj("256", "\"u\"", q_tok, "1")},
      {"v -1", obj("-1", "\"u\"", q_tok, "1")},
      {"v string", obj("\"1\"", "\"u\"", q_tok, "1")},
      {"updated_at string", obj("1", "\"u\"", q_tok, "\"1\"")},
      {"updated_at float", obj("1", "\"u\"", q_tok, "1.5")},
      {"updated_at exponent", obj("1", "\"u\"", q_tok, "1e3")},
      {"updated_at above int64", obj("1", "\"u\"", q_tok, "9223372036854775808")},
      {"user_id number", obj("1", "7", q_tok, "1")},
      {"user_id null", obj("1", "null", q_tok, "1")},
      {"refresh_token object", obj("1", "\"u\"", "{}", "1")},
      // updated_at has no rule of its own after reading: only the type check stands.
      {"updated_at object", obj("1", "\"u\"", q_tok, "{}")},
      {"updated_at array", obj("1", "\"u\"", q_tok, "[5]")},
      {"updated_at nested object", obj("1", "\"u\"", q_tok, "{\"updated_at\":5}")},
      {"user_id invalid", obj("1", "\"a.b\"", q_tok, "1")},
      {"token short", obj("1", "\"u\"", "\"abc\"", "1")},
      {"member twice", R"({"v":1,"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":1})"},
      {"missing member", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop"})"},
      {"trailing text", obj("1", "\"u\"", q_tok, "1") + "x"},
      {"two values", obj("1", "\"u\"", q_tok, "1") + "{}"},
      {"null", "null"},
      {"empty", ""},
      {"string", "\"x\""},
      {"number", "1"},
      {"array of three", R"([1,"u","abcdefghijklmnop"])"},
      {"array of five", R"([1,"u","abcdefghijklmnop",1,2])"},
      {"array nested", R"([[1],"u","abcdefghijklmnop",1])"},
      {"array wrong type", R"(["1","u","abcdefghijklmnop",1])"},
      {"byte-order mark", "\xEF\xBB\xBF" + obj("1", "\"u\"", q_tok, "1")},
      {"other white space", "\xC2\xA0" + obj("1", "\"u\"", q_tok, "1")},
      {"comment", "/*c*/" + obj("1", "\"u\"", q_tok, "1")},
      {"not UTF-8 in a string", obj("1", "\"u\xFF\"", q_tok, "1")},
      {"lone surrogate", obj("1", "\"\\ud800\"", q_tok, "1")},
      {"single quotes", "{'v':1}"},
  };
  // The name and text are printed because a failure inside the loop would otherwise not show which
  // row caused it.
  for (const auto& c : cases) EXPECT_FALSE(parse_shared_record(c.text).has_value()) << c.name << ": " << c.text;
}
