// Decoding of command arguments, and the one-shot answer channel.
#include "shell/args.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using shell::Answer;
using shell::Invocation;
using shell::Json;
using shell::Resolver;

namespace {

Invocation call(std::string command, const char* args_json) {
  Invocation inv;
  inv.command = std::move(command);
  inv.args = Json::parse(args_json);
  return inv;
}

// A decoded value or the error text, printed the same way for every kind.
template <class T>
std::string show(const std::expected<std::optional<T>, std::string>& r) {
  if (!r) return "error: " + r.error();
  if (!*r) return "absent";
  if constexpr (std::is_same_v<T, std::string>) return "\"" + **r + "\"";
  else return Json(**r).dump();
}
std::string show(const std::expected<std::string, std::string>& r) {
  return r ? "\"" + *r + "\"" : "error: " + r.error();
}

struct Case {
  const char* kind;  // text, opt_text, number, rate, count
  const char* args;
  const char* key;
  std::string expected;
};

std::string decode(const Case& c) {
  Invocation inv = call("zorvi_update_begin", c.args);
  std::string_view kind = c.kind;
  if (kind == "text") return show(shell::arg_text(inv, c.key));
  if (kind == "opt_text") return show(shell::arg_opt_text(inv, c.key));
  if (kind == "number") return show(shell::arg_opt_number(inv, c.key));
  if (kind == "rate") return show(shell::arg_opt_rate(inv, c.key));
  return show(shell::arg_opt_count(inv, c.key));
}

const std::string kErr = "error: invalid args ";

}  // namespace

TEST(Args, DecodingTable) {
  const Case cases[] = {
      // text: a string, nothing else; absent and null are errors.
      {"text", R"({"filename":"a.deb"})", "filename", "\"a.deb\""},
      {"text", R"({"filename":""})", "filename", "\"\""},
      {"text", R"({"filename":7})", "filename",
       kErr + "`filename` for command `zorvi_update_begin`: invalid type: number, expected a string"},
      {"text", R"({})", "filename",
       kErr + "`filename` for command `zorvi_update_begin`: missing field `filename`"},
      {"text", R"({"filename":null})", "filename",
       kErr + "`filename` for command `zorvi_update_begin`: invalid type: null, expected a string"},
      {"text", R"({"filename":["a"]})", "filename",
       kErr + "`filename` for command `zorvi_update_begin`: invalid type: array, expected a string"},
      // Keys match exactly; other members are ignored.
      {"text", R"({"FileName":"x","filename":"y","slot":1})", "filename", "\"y\""},

      {"opt_text", R"({"lang":"fa"})", "lang", "\"fa\""},
      {"opt_text", R"({})", "lang", "absent"},
      {"opt_text", R"({"lang":null})", "lang", "absent"},
      {"opt_text", R"({"lang":true})", "lang",
       kErr + "`lang` for command `zorvi_update_begin`: invalid type: boolean, expected a string"},

      {"number", R"({"width":800})", "width", "800.0"},
      {"number", R"({"width":-12.5})", "width", "-12.5"},
      {"number", R"({"width":null})", "width", "absent"},
      {"number", R"({"width":"800"})", "width",
       kErr + "`width` for command `zorvi_update_begin`: invalid type: string, expected a number"},

      {"rate", R"({"rate":1.5})", "rate", "1.5"},
      {"rate", R"({"rate":-1})", "rate", "-1.0"},
      {"rate", R"({})", "rate", "absent"},
      {"rate", R"({"rate":"fast"})", "rate",
       kErr + "`rate` for command `zorvi_update_begin`: invalid type: string, expected a number"},

      {"count", R"({"total":0})", "total", "0"},
      // A negative zero is still the count zero, as an integer or a float.
      {"count", R"({"total":-0})", "total", "0"},
      {"count", R"({"total":-0.0})", "total", "0"},
      {"count", R"({"total":18446744073709551615})", "total", "18446744073709551615"},
      {"count", R"({"total":3.0})", "total", "3"},
      {"count", R"({"total":1e3})", "total", "1000"},
      {"count", R"({"total":null})", "total", "absent"},
      {"count", R"({})", "total", "absent"},
      {"count", R"({"total":-1})", "total",
       kErr + "`total` for command `zorvi_update_begin`: invalid value: -1, expected a non-negative integer"},
      {"count", R"({"total":2.5})", "total",
       kErr + "`total` for command `zorvi_update_begin`: invalid value: 2.5, expected a non-negative integer"},
      {"count", R"({"total":-0.5})", "total",
       kErr + "`total` for command `zorvi_update_begin`: invalid value: -0.5, expected a non-negative integer"},
      // Past the largest count: the parser holds it as a float.
      {"count", R"({"total":18446744073709551616})", "total",
       kErr + "`total` for command `zorvi_update_begin`: invalid value: 1.8446744073709552e+19, expected a "
              "non-negative integer"},
      {"count", R"({"total":"10"})", "total",
       kErr + "`total` for command `zorvi_update_begin`: invalid type: string, expected a non-negative integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.args);
    EXPECT_EQ(decode(c), c.expected);
  }
}

TEST(Args, RateOutsideFloatRangeIsInfinite) {
  auto big = shell::arg_opt_rate(call("tts_speak", R"({"rate":1e300})"), "rate");
  auto small = shell::arg_opt_rate(call("tts_speak", R"({"rate":-1e300})"), "rate");
  ASSERT_TRUE(big && *big && small && *small);
  EXPECT_EQ(**big, std::numeric_limits<float>::infinity());
  EXPECT_EQ(**small, -std::numeric_limits<float>::infinity());
}

TEST(Args, TakenTextIsMovedOutAndCheckedLikeText) {
  Invocation inv = call("zorvi_tirvak_chunk", R"({"data": "QUJD", "n": 1})");
  auto taken = shell::take_arg_text(inv, "data");
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(*taken, "QUJD");
  EXPECT_EQ(shell::take_arg_text(inv, "n").error(), shell::arg_text(inv, "n").error());
  EXPECT_EQ(shell::take_arg_text(inv, "none").error(), shell::arg_text(inv, "none").error());
}

TEST(Args, ArgumentErrorText) {
  EXPECT_EQ(shell::argument_error("tts_speak", "rate", "invalid type: string, expected a number"),
            "invalid args `rate` for command `tts_speak`: invalid type: string, expected a number");
}

namespace {

// Records every answer a sink receives.
struct Recorder {
  std::shared_ptr<std::vector<Answer>> answers = std::make_shared<std::vector<Answer>>();
  Resolver resolver() {
    return Resolver([answers = answers](Answer a) { answers->push_back(std::move(a)); });
  }
};

}  // namespace

TEST(Resolver, AnswersExactlyOnce) {
  Recorder rec;
  {
    Resolver r = rec.resolver();
    EXPECT_FALSE(r.answered());
    r.resolve(Json{{"signed_in", true}});
    EXPECT_TRUE(r.answered());
    r.reject("late");
    r.resolve(nullptr);
  }  // already answered: the destructor adds nothing
  ASSERT_EQ(rec.answers->size(), 1u);
  ASSERT_TRUE(rec.answers->at(0));
  EXPECT_EQ(*rec.answers->at(0), (Json{{"signed_in", true}}));
}

TEST(Resolver, UnansweredRejects) {
  Recorder rec;
  { Resolver r = rec.resolver(); }
  ASSERT_EQ(rec.answers->size(), 1u);
  ASSERT_FALSE(rec.answers->at(0));
  EXPECT_EQ(rec.answers->at(0).error(), shell::kUnansweredText);
}

TEST(Resolver, MovesCarryTheDutyToAnswer) {
  Recorder first, second;
  Resolver a = first.resolver();
  Resolver moved(std::move(a));
  a = Resolver();  // the moved-from one owes nothing
  EXPECT_TRUE(first.answers->empty());

  Resolver b = second.resolver();
  b = std::move(moved);  // b's own call can no longer be answered: rejected now
  ASSERT_EQ(second.answers->size(), 1u);
  EXPECT_EQ(second.answers->at(0).error(), shell::kUnansweredText);
  EXPECT_TRUE(first.answers->empty());

  b.reject("zorvi_window_ctl: unknown op");
  ASSERT_EQ(first.answers->size(), 1u);
  EXPECT_EQ(first.answers->at(0).error(), "zorvi_window_ctl: unknown op");
}
