// The speech tool's arguments: rate, language, the cut and the blank test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/text.h"
#include "speech/speech_tool.h"

namespace {

using zorvi::speech_rate;

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SpeechRate, MapsPageRateToToolScale) {
  struct Case {
    float page;
    int tool;
  } cases[] = {
      {0.05f, -90}, {0.1f, -90}, {-3.0f, -90}, {0.5f, -50}, {1.0f, 0},  {1.25f, 25},   {1.5f, 50},
      {2.0f, 100},  {3.0f, 100}, {0.994f, -1}, {1.006f, 1}, {1.125f, 13}, {0.875f, -13},  // halves away from zero
      {std::numeric_limits<float>::infinity(), 100},       {-std::numeric_limits<float>::infinity(), -90},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(speech_rate(c.page), c.tool) << "page rate " << c.page;
}

TEST(SpeechLanguage, KeepsThePartBeforeTheFirstSeparator) {
  struct Case {
    const char* lang;
    const char* part;
  } cases[] = {
      {"fa-IR", "fa"}, {"en_US", "en"}, {"fa", "fa"},    {"zh-Hant_TW", "zh"},
      {"pt_BR-x", "pt"}, {"-IR", ""},   {"_US", ""},     {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(zorvi::speech_language(c.lang), c.part) << c.lang;
}

TEST(SpeechArgs, RateAlwaysLanguageWhenGivenTextLastAfterEndOfOptions) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(zorvi::speech_speak_args(1.0f, std::nullopt, "hello"), (Args{"-r", "0", "--", "hello"}));
  EXPECT_EQ(zorvi::speech_speak_args(0.5f, "fa-IR", "salam"), (Args{"-r", "-50", "-l", "fa", "--", "salam"}));
  EXPECT_EQ(zorvi::speech_speak_args(2.5f, "", "x"), (Args{"-r", "100", "-l", "", "--", "x"}));
  // A text that looks like options stays one argument after "--", untrimmed.
  EXPECT_EQ(zorvi::speech_speak_args(1.0f, "en", " -C --help\n"), (Args{"-r", "0", "-l", "en", "--", " -C --help\n"}));
  EXPECT_EQ(zorvi::speech_cancel_args(), (Args{"-C"}));
}

TEST(SpokenText, CutsByCharactersNotBytes) {
  struct Case {
    std::string text;
    std::string spoken;
  } cases[] = {
      {repeat("a", 401), repeat("a", 400)},
      {repeat("\u0633", 401), repeat("\u0633", 400)},          // two bytes each
      {repeat("\u8A9E", 401), repeat("\u8A9E", 400)},          // three bytes each
      {repeat("\U0001F600", 401), repeat("\U0001F600", 400)},  // four bytes each
      {repeat("a\u0633", 201), repeat("a\u0633", 200)},
      {repeat("\u8A9E", 400), repeat("\u8A9E", 400)},
      {"short", "short"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zorvi::spoken_text(c.text), c.spoken) << c.text.size() << " bytes";
    EXPECT_EQ(shell::char_count(zorvi::spoken_text(c.text)), shell::char_count(c.spoken));
  }
}

TEST(BlankText, IsUnicodeWhiteSpaceOnly) {
  for (const char* blank : {"", " ", " \n\t\r ", "\v\f", "\u00A0\u3000", "\u2028\u2029\u0085", "\u2000\u200A\u202F\u205F\u1680"})
    EXPECT_TRUE(zorvi::is_blank_text(blank)) << '"' << blank << '"';
  // Zero-width space and the byte-order mark are not white space.
  for (const char* spoken : {"a", " a ", "\u200B", "\uFEFF", "\n.\n", "\xFF"})
    EXPECT_FALSE(zorvi::is_blank_text(spoken)) << '"' << spoken << '"';
}

}  // namespace
