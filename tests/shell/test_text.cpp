#include <gtest/gtest.h>

#include "shell/text.h"

namespace {

TEST(LossyUtf8, ReplacesEachBrokenSequenceOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xD8\xB2\xD9\x88", "\xD8\xB2\xD9\x88"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82" "x", "\xEF\xBF\xBD" "x"},          // a cut-off sequence is one replacement
      {"\xE2\x82", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // overlong: two bad bytes
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      // Overlong three- and four-byte forms, and past U+10FFFF: each byte is bad.
      {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x80\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF5\x80\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // The first and last characters of those forms are kept.
      {"\xE0\xA0\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xE0\xA0\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(shell::utf8_lossy(in), out);
  // A view that ends inside a sequence: the bytes after its end are not read.
  const std::string e_acute = "\xC3\xA9";
  EXPECT_EQ(shell::utf8_lossy(std::string_view(e_acute).substr(0, 1)), "\xEF\xBF\xBD");
}

TEST(TrimUnicode, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"\u3000\n {\"a\":1} \r\n\u00A0", "{\"a\":1}"},
      {"\u2028a b\u2029", "a b"},
      {"\u200Bx", "\u200Bx"},  // zero-width space is not white space
      {"\xFF ", "\xFF"},       // a broken byte is text, not space
      {" \t ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(shell::trim_unicode(in), out) << in;
}

}  // namespace
