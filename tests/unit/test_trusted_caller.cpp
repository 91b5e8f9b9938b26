#include <gtest/gtest.h>

#include "build_config.h"
#include "common/trusted_caller.h"

namespace {

std::string on_host(const std::string& rest) { return std::string("https://") + build::kAppHost + rest; }

TEST(TrustedCaller, OnlyTheMainWindowOnAnHttpsPanelPage) {
  struct Case {
    std::string label;
    std::expected<std::string, std::string> url;
    bool trusted;
  } cases[] = {
      {"main", on_host("/app/wendle?standalone=1&sv=1.1.0.15"), true},
      {"main", on_host("/"), true},
      {"main", std::string("https://") + build::kAppHost + ":8443/app/x#f", true},
      {"main", std::string("HTTPS://") + build::kAppHost + "/", true},
      {"main", std::string("https://user@") + build::kAppHost + "/", true},
      {"main", std::string("http://") + build::kAppHost + "/app/wendle", false},
      {"main", std::string("https://") + build::kSecondHost + "/", false},
      {"main", std::string("https://x.") + build::kAppHost + "/", false},
      {"main", std::string("zorvi://localhost/index.html"), false},
      {"main", std::string("about:blank"), false},
      {"main", std::unexpected(std::string("the window is closed")), false},
      {"Main", on_host("/"), false},
      {"main2", on_host("/"), false},
      {"zorvi-battle-1", on_host("/"), false},
      {"private-x", on_host("/"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zorvi::is_trusted_caller_at(c.label, c.url), c.trusted)
        << c.label << " " << (c.url ? *c.url : c.url.error());
  }
}

}  // namespace
