// The quoted strings and start-up globals written in front of the page script.
#include "window/preamble.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(Preamble, QuoteJsString) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"https://app.zorvi.ir/app/wendle?standalone=1&sv=1.1.0.15",
       R"("https://app.zorvi.ir/app/wendle?standalone=1&sv=1.1.0.15")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"it's", R"("it's")"},
      {"\t\r\n", R"("\t\r\n")"},
      {"a\0b"s, R"("a\0b")"},
      // "\0" followed by a digit would be read as an octal escape.
      {"\0"s "1", R"("\u{0}1")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"\u0085", R"("\u{85}")"},
      // Combining marks would attach to the character before them.
      {"\u0301x", R"("\u{301}x")"},
      {"e\u0301", R"("e\u{301}")"},
      // Invisible and bidirectional format characters, odd spaces, separators.
      {"a\u200bb\u202ec\ufeff", R"("a\u{200b}b\u{202e}c\u{feff}")"},
      {"a b\u00a0c\u2028d\u2029", R"("a b\u{a0}c\u{2028}d\u{2029}")"},
      {"\U000E0001\U000F0000", R"("\u{e0001}\u{f0000}")"},
      // Printable text outside ASCII stays as it is.
      {"وندل ژ é 日本 😀", R"("وندل ژ é 日本 😀")"},
      // Not UTF-8: each ill-formed sequence becomes U+FFFD.
      {"a\xff" "b", "\"a\uFFFDb\""},
      {"\xe2\x82", "\"\uFFFD\""},
      {"\xed\xa0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
      {"\xc0\xaf", "\"\uFFFD\uFFFD\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(zorvi::quote_js_string(c.input), c.expected);
  }
}

TEST(Preamble, MainWindowPreamble) {
  EXPECT_EQ(zorvi::main_window_preamble("https://app.zorvi.ir/app/wendle?standalone=1&sv=1.1.0.15", "fa"),
            "window.__ZV_PANEL_URL=\"https://app.zorvi.ir/app/wendle?standalone=1&sv=1.1.0.15\";\n"
            "window.__ZV_BOOT_LANG=\"fa\";\n");
  EXPECT_EQ(zorvi::main_window_preamble("https://app.zorvi.ir/x?q=\"\\", ""),
            "window.__ZV_PANEL_URL=\"https://app.zorvi.ir/x?q=\\\"\\\\\";\n"
            "window.__ZV_BOOT_LANG=\"\";\n");
}
