#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/url.h"

namespace {

using shell::Url;

struct Case {
  const char* input;
  std::optional<std::string> written;  // nullopt: refused
};

std::optional<std::string> written(const std::optional<Url>& url) {
  if (!url) return std::nullopt;
  return url->serialize();
}

TEST(Url, WritesAddressesAsBrowsersDo) {
  const Case cases[] = {
      {"https://app.zorvi.ir/app/wendle?standalone=1&sv=1.1.0.15",
       "https://app.zorvi.ir/app/wendle?standalone=1&sv=1.1.0.15"},
      // blanks around, tabs and newlines inside
      {" \t https://Example.COM \n", "https://example.com/"},
      {"ht\ttps://exa\nmple.com/a\rb", "https://example.com/ab"},
      // scheme and host in lower case, path as written
      {"HTTPS://APP.ZORVI.IR/Path", "https://app.zorvi.ir/Path"},
      // ports
      {"https://app.zorvi.ir:443/x", "https://app.zorvi.ir/x"},
      {"http://h.test:80/", "http://h.test/"},
      {"https://h.test:80/", "https://h.test:80/"},
      {"https://h.test:08443", "https://h.test:8443/"},
      {"https://h.test:65535/", "https://h.test:65535/"},
      {"https://h.test:/x", "https://h.test/x"},
      // empty path, slashes and backslashes
      {"https://h.test", "https://h.test/"},
      {"https://h.test?q", "https://h.test/?q"},
      {"https://h.test#f", "https://h.test/#f"},
      {"https:h.test/x", "https://h.test/x"},
      {"https:///h.test/x", "https://h.test/x"},
      {"https:\\\\h.test\\a\\b?c\\d", "https://h.test/a/b?c\\d"},
      // international and escaped hosts
      {"https://bücher.de/", "https://xn--bcher-kva.de/"},
      {"https://مثال.ir/", "https://xn--mgbh0fb.ir/"},
      {"https://ＡＰＰ.zorvi.ir/", "https://app.zorvi.ir/"},
      {"https://ex%41mple.com/", "https://example.com/"},
      {"https://h.test./", "https://h.test./"},
      // IP addresses
      {"https://0x7f.1/", "https://127.0.0.1/"},
      {"https://127.1/", "https://127.0.0.1/"},
      {"http://255.255.255.255/", "http://255.255.255.255/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"https://[0:0:0:0:0:0:0:1]:8443/", "https://[::1]:8443/"},
      {"https://[2001:DB8:0:0:1:0:0:1]/", "https://[2001:db8::1:0:0:1]/"},
      {"https://[::ffff:1.2.3.4]/", "https://[::ffff:102:304]/"},
      // escaping: what browsers escape, and existing escapes left alone
      {"https://h.test/a b/ä", "https://h.test/a%20b/%C3%A4"},
      {"https://h.test/%41%7e%zz", "https://h.test/%41%7e%zz"},
      {"https://h.test/\"<>`{}^|", "https://h.test/%22%3C%3E%60%7B%7D%5E|"},
      {"https://h.test/?a b\"'<>`", "https://h.test/?a%20b%22%27%3C%3E`"},
      {"https://h.test/#a b\"<>`#", "https://h.test/#a%20b%22%3C%3E%60#"},
      {"https://h.test/?", "https://h.test/?"},
      // dot segments, escaped ones too
      {"https://h.test/a/./b/../c/%2e%2E/d", "https://h.test/a/d"},
      {"https://h.test/..", "https://h.test/"},
      {"https://h.test/a/b/.%2e/c", "https://h.test/a/c"},
      {"https://h.test/a/b/%2e./c", "https://h.test/a/c"},
      {"https://h.test/a/b/%2E%2e", "https://h.test/a/"},
      // user information
      {"https://user:pa:ss@h.test/", "https://user:pa%3Ass@h.test/"},
      {"https://a@b@h.test/", "https://a%40b@h.test/"},
      {"https://@h.test/", "https://h.test/"},
      {"https://user:@h.test/", "https://user@h.test/"},
      // other schemes
      {"about:blank", "about:blank"},
      {"data:text/plain,a b/../c", "data:text/plain,a b/../c"},
      {"mailto:a@b.test?subject=x y", "mailto:a@b.test?subject=x%20y"},
      {"zorvi://localhost/index.html", "zorvi://localhost/index.html"},
      {"ZORVI://LocalHost/a/../b", "zorvi://LocalHost/b"},
      {"file:///tmp/a b", "file:///tmp/a%20b"},
      {"file://localhost/etc", "file:///etc"},
      // A path that begins with "//" keeps a "/." before it, or it would read back as a host.
      {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"},
      // refused
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"app.zorvi.ir/app", std::nullopt},
      {"//app.zorvi.ir/", std::nullopt},
      {"https://", std::nullopt},
      {"https:///", std::nullopt},
      {"https://:443/", std::nullopt},
      {"https://user@/", std::nullopt},
      {"https://h.test:65536/", std::nullopt},
      {"https://h.test:99999999999/", std::nullopt},
      {"https://h.test:8a/", std::nullopt},
      {"https://h.test:-1/", std::nullopt},
      {"https://h test/", std::nullopt},
      {"https://h<.test/", std::nullopt},
      {"https://h%20.test/", std::nullopt},
      {"https://h%2525.test/", std::nullopt},
      {"https://h^.test/", std::nullopt},
      {"https://[::1/", std::nullopt},
      {"https://[v1.x]/", std::nullopt},
      {"https://[fe80::1%25eth0]/", std::nullopt},
      {"https://1.2.3.4.5/", std::nullopt},
      {"https://1.2.3.4.0/", std::nullopt},
      {"https://1.2.3.08/", std::nullopt},  // a leading zero means octal
      {"https://256.0.0.1/", std::nullopt},
      {"https://1.2.3.256/", std::nullopt},
      {"http://4294967296/", std::nullopt},
      {"https://example.1/", std::nullopt},
      {"zorvi://a b/", std::nullopt},
      {"zorvi://user@/x", std::nullopt},
      {"zorvi://:8080/x", std::nullopt},
      {"file://h.test:8080/x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(written(Url::parse(c.input)), c.written) << "input: " << c.input;
}

TEST(Url, GivesComponentsAndOrigin) {
  const auto panel = Url::parse("https://App.Zorvi.IR:8443/app/wendle?standalone=1#top");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->scheme(), "https");
  EXPECT_EQ(panel->host(), "app.zorvi.ir");
  EXPECT_EQ(panel->port(), 8443);
  EXPECT_EQ(panel->path(), "/app/wendle");
  EXPECT_EQ(panel->query(), "standalone=1");
  EXPECT_EQ(panel->fragment(), "top");
  EXPECT_EQ(panel->origin(), "https://app.zorvi.ir:8443");

  const auto plain = Url::parse("https://app.zorvi.ir");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->port(), std::nullopt);
  EXPECT_EQ(plain->query(), std::nullopt);
  EXPECT_EQ(plain->fragment(), std::nullopt);
  EXPECT_EQ(plain->origin(), "https://app.zorvi.ir");

  const auto credentials = Url::parse("https://u:p@h.test/");
  ASSERT_TRUE(credentials);
  EXPECT_EQ(credentials->username(), "u");
  EXPECT_EQ(credentials->password(), "p");
  EXPECT_EQ(credentials->origin(), "https://h.test");

  const auto empty_query = Url::parse("https://h.test/?#");
  ASSERT_TRUE(empty_query);
  EXPECT_EQ(empty_query->query(), "");
  EXPECT_EQ(empty_query->fragment(), "");

  const auto blank = Url::parse("about:blank");
  ASSERT_TRUE(blank);
  EXPECT_TRUE(blank->has_opaque_path());
  EXPECT_EQ(blank->host(), std::nullopt);
  EXPECT_EQ(blank->path(), "blank");
  EXPECT_EQ(blank->origin(), "null");

  const auto local = Url::parse("zorvi://localhost/index.html");
  ASSERT_TRUE(local);
  EXPECT_FALSE(local->has_opaque_path());
  EXPECT_EQ(local->host(), "localhost");
  EXPECT_EQ(local->origin(), "null");

  EXPECT_EQ(Url::parse("blob:https://h.test/0f3a")->origin(), "https://h.test");
  EXPECT_EQ(Url::parse("file:///tmp/x")->origin(), "null");
}

}  // namespace
