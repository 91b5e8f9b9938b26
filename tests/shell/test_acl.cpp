#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/acl.h"

namespace {

using shell::AccessControl;
using shell::Glob;
using shell::PageOrigin;
using shell::Url;
using shell::UrlPattern;

PageOrigin page(const std::string& address) {
  auto url = Url::parse(address);
  EXPECT_TRUE(url) << address;
  return PageOrigin::remote(url.value_or(*Url::parse("about:blank")));
}

TEST(Glob, MatchesWholeLabelsCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "mainx", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"zorvi-battle-*", "zorvi-battle-", true},
      {"zorvi-battle-*", "zorvi-battle-7", true},
      {"zorvi-battle-*", "zorvi-battle", false},
      {"zorvi-battle-*", "Zorvi-battle-7", false},
      {"private-*", "private-", true},
      {"private-*", "private-a-b", true},
      {"private-*", "private", false},
      {"*", "", true},
      {"*", "any label", true},
      {"", "", true},
      {"", "x", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYc-", false},
      {"a*c", "acc", true},
      {"a**b", "ab", true},
      {"*-x", "y-x-x", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Glob(c.pattern).matches(c.label), c.matches) << c.pattern << " vs " << c.label;
}

TEST(UrlPattern, RefusesWhatIsNoOriginPattern) {
  const char* bad[] = {"",
                       "app.zorvi.ir",
                       "https://",
                       "about:blank",
                       "https://*",
                       "https://a*.zorvi.ir",
                       "https://*.*.zorvi.ir",
                       "https://u:p@app.zorvi.ir",
                       "https://app.zorvi.ir:99999"};
  for (const char* source : bad) EXPECT_FALSE(UrlPattern::compile(source)) << source;
  const auto pattern = UrlPattern::compile("https://*.zorvi.ir");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->source(), "https://*.zorvi.ir");
}

TEST(UrlPattern, MatchesHostsOverTheGivenSchemeAndPort) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"https://app.zorvi.ir", "https://app.zorvi.ir/app/wendle?standalone=1&sv=1.1.0.15", true},
      {"https://app.zorvi.ir", "https://app.zorvi.ir", true},
      {"https://app.zorvi.ir", "https://APP.zorvi.ir:443/x#f", true},
      {"https://app.zorvi.ir", "https://user@app.zorvi.ir/", true},
      {"https://app.zorvi.ir/", "https://app.zorvi.ir/deep/path?q", true},
      {"https://app.zorvi.ir", "http://app.zorvi.ir/", false},
      {"https://app.zorvi.ir", "wss://app.zorvi.ir/", false},
      {"https://app.zorvi.ir", "https://app.zorvi.ir:8443/", false},
      {"https://app.zorvi.ir", "https://www.zorvi.ir/", false},
      {"https://app.zorvi.ir", "https://app.zorvi.ir.evil.test/", false},
      {"https://*.zorvi.ir", "https://a.b.zorvi.ir/x", true},
      {"https://*.zorvi.ir", "https://app.zorvi.ir/", true},
      {"https://*.zorvi.ir", "https://zorvi.ir/", false},
      {"https://*.zorvi.ir", "https://evilzorvi.ir/", false},
      {"https://*.zorvi.ir", "https://zorvi.ir.evil.test/", false},
      {"https://*.zorvi.ir", "https://a.zorvi.ir:8443/", false},
      {"https://*.zorvi.ir", "http://a.zorvi.ir/", false},
      {"https://app.zorvi.ir:8443", "https://app.zorvi.ir:8443/", true},
      {"https://app.zorvi.ir:8443", "https://app.zorvi.ir/", false},
      {"https://app.zorvi.ir/app/*", "https://app.zorvi.ir/app/wendle", true},
      {"https://app.zorvi.ir/app/*", "https://app.zorvi.ir/other", false},
      {"https://h.test/*?a=1", "https://h.test/x?a=1", true},
      {"https://h.test/*?a=1", "https://h.test/x?a=2", false},
      {"https://bücher.de", "https://xn--bcher-kva.de/", true},
      {"zorvi://localhost", "zorvi://localhost/index.html", true},
  };
  for (const Case& c : cases) {
    const auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    const auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(pattern->matches(*url), c.matches) << c.pattern << " vs " << c.url;
  }
}

TEST(AccessControl, DeniedWinsAndEachEntryNeedsItsContextAndALabel) {
  AccessControl acl;
  const auto remote = UrlPattern::compile("https://h.test");
  acl.allow("local_only", {{true, std::nullopt, {Glob("main")}, {}}});
  acl.allow("remote_only", {{false, remote, {Glob("main")}, {}}});
  acl.allow("by_webview", {{true, std::nullopt, {}, {Glob("panel-*")}}});
  acl.allow("refused", {{true, std::nullopt, {Glob("main")}, {}}});
  acl.deny("refused");
  acl.deny("never_allowed");

  const PageOrigin local = PageOrigin::local_page();
  const PageOrigin on_host = page("https://h.test/x");
  const PageOrigin no_address{false, std::nullopt};

  EXPECT_TRUE(acl.allows("local_only", "main", "main", local));
  EXPECT_FALSE(acl.allows("local_only", "main", "main", on_host));
  EXPECT_TRUE(acl.allows("remote_only", "main", "main", on_host));
  EXPECT_FALSE(acl.allows("remote_only", "main", "main", local));
  EXPECT_FALSE(acl.allows("remote_only", "main", "main", no_address));
  EXPECT_FALSE(acl.allows("remote_only", "other", "other", on_host));
  EXPECT_TRUE(acl.allows("by_webview", "other", "panel-1", local));
  EXPECT_FALSE(acl.allows("by_webview", "panel-1", "other", local));
  EXPECT_FALSE(acl.allows("refused", "main", "main", local));
  EXPECT_FALSE(acl.allows("never_allowed", "main", "main", local));
  EXPECT_FALSE(acl.allows("unknown", "main", "main", local));
}

}  // namespace
