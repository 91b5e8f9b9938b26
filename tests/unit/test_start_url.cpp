// The start address chosen from the command line.
#include "main/start_url.h"

#include <gtest/gtest.h>

namespace {
const std::string kPanel = "https://app.zorvi.ir/app/wendle?standalone=1&sv=1.1.0.15";
}

TEST(StartUrl, ChooseStartUrl) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {{}, kPanel},
      {{"zorvi-wendle"}, kPanel},
      // Deep links on the panel host are kept exactly as typed.
      {{"zorvi-wendle", "https://app.zorvi.ir/app/other?x=1#top"}, "https://app.zorvi.ir/app/other?x=1#top"},
      {{"zorvi-wendle", "https://APP.Zorvi.IR/app/wendle"}, "https://APP.Zorvi.IR/app/wendle"},
      {{"zorvi-wendle", "HTTPS://app.zorvi.ir"}, "HTTPS://app.zorvi.ir"},
      {{"zorvi-wendle", "https://app.zorvi.ir:8443/a"}, "https://app.zorvi.ir:8443/a"},
      {{"zorvi-wendle", "https://user:pw@app.zorvi.ir/"}, "https://user:pw@app.zorvi.ir/"},
      // What the URL parser skips does not reach the webview, which could not
      // load it: surrounding blanks and controls, and tabs or line breaks anywhere.
      {{"zorvi-wendle", "  https://app.zorvi.ir/a  "}, "https://app.zorvi.ir/a"},
      {{"zorvi-wendle", " https://app.zorvi.ir/app/wendle"}, "https://app.zorvi.ir/app/wendle"},
      {{"zorvi-wendle", "\thttps://app.zorvi.ir/app/wendle\r\n"}, "https://app.zorvi.ir/app/wendle"},
      {{"zorvi-wendle", "\x01\x1f https://APP.zorvi.ir/a?q=1 "}, "https://APP.zorvi.ir/a?q=1"},
      {{"zorvi-wendle", "https://app.zo\trvi.ir/a\nb"}, "https://app.zorvi.ir/ab"},
      {{"zorvi-wendle", "https://app.zorvi.ir/a b"}, "https://app.zorvi.ir/a b"},
      // Anything else starts on the panel.
      {{"zorvi-wendle", "http://app.zorvi.ir/app/wendle"}, kPanel},
      {{"zorvi-wendle", "https://www.zorvi.ir/app/wendle"}, kPanel},
      {{"zorvi-wendle", "https://app.zorvi.ir.evil.example/"}, kPanel},
      {{"zorvi-wendle", "https://evil.example/?u=https://app.zorvi.ir/"}, kPanel},
      {{"zorvi-wendle", "https://app.zorvi.ir@evil.example/"}, kPanel},
      {{"zorvi-wendle", "file:///etc/passwd"}, kPanel},
      {{"zorvi-wendle", "app.zorvi.ir/app/wendle"}, kPanel},
      {{"zorvi-wendle", "https://"}, kPanel},
      {{"zorvi-wendle", ""}, kPanel},
      {{"zorvi-wendle", "--some-option"}, kPanel},
      {{"zorvi-wendle", "https://app.zorvi.ir/\xff"}, kPanel},
      // Only the first argument counts.
      {{"zorvi-wendle", "--verbose", "https://app.zorvi.ir/app/other"}, kPanel},
      {{"zorvi-wendle", "https://app.zorvi.ir/a", "https://app.zorvi.ir/b"}, "https://app.zorvi.ir/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(no argument)");
    EXPECT_EQ(zorvi::choose_start_url(c.args, kPanel), c.expected);
  }
}
