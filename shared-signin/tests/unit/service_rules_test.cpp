// The service's reply rules and the sign-in words, without a network.
#include <gtest/gtest.h>

#include "shared_signin/context.h"
#include "shared_signin/service.h"

using namespace shared_signin;

namespace {
// Passing false for "complete" stands for a transfer that broke off before the whole body arrived.
HttpReply reply(long status, std::string body, bool complete = true) { return HttpReply{status, std::move(body), complete}; }
}  // namespace

// The body is valid JSON in each row, so the status alone decides. Only 401 and 403 mean refused;
// the other codes outside 200 to 299 count as unavailable, redirects and 400 included.
TEST(CheckResponse, StatusTable) {
  for (long s : {401L, 403L}) {
    const auto r = check_response(reply(s, "{}"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), CallError::Refused) << s;
  }
  for (long s : {100L, 301L, 302L, 400L, 402L, 404L, 429L, 500L, 503L}) {
    const auto r = check_response(reply(s, "{}"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), CallError::Unavailable) << s;
  }
  for (long s : {200L, 201L, 204L, 299L}) {
    EXPECT_TRUE(check_response(reply(s, "{\"a\":1}"))) << s;
  }
}

// With a good status the body must be one complete JSON value. The "cut short" row holds valid
// JSON and fails through its flag alone. A bare "null" passes, so a caller that needs an object
// must check for it.
TEST(CheckResponse, BodyTable) {
  const struct {
    const char* name;
    HttpReply r;
    bool ok;
  } cases[] = {
      {"empty body", reply(200, ""), false},
      {"204 empty", reply(204, ""), false},
      {"html", reply(200, "<html></html>"), false},
      {"cut short", reply(200, "{\"a\":1}", false), false},
      {"bom", reply(200, "\xEF\xBB\xBF{}"), false},
      {"trailing garbage", reply(200, "{} x"), false},
      {"object", reply(200, " {\"ticket\":\"x\"} \n"), true},
      {"scalar JSON", reply(200, "null"), true},
  };
  for (const auto& c : cases) {
    const auto r = check_response(c.r);
    EXPECT_EQ(r.has_value(), c.ok) << c.name;
    // EXPECT_EQ above does not stop the test, so "!r" is needed here: error() may only be read
    // when there is no value.
    if (!c.ok && !r) {
      EXPECT_EQ(r.error(), CallError::BadReply) << c.name;
    }
  }
}

// CR or LF would end the header line and let the rest be read as another header. NUL, DEL and
// non-ASCII bytes are refused too, while tab and empty text are allowed.
TEST(HeaderValue, Validity) {
  EXPECT_TRUE(is_valid_header_value("abc.DEF-123_~+/="));
  EXPECT_TRUE(is_valid_header_value("with space\tand tab"));
  EXPECT_TRUE(is_valid_header_value(""));
  EXPECT_FALSE(is_valid_header_value("a\r\nX-Injected: 1"));
  EXPECT_FALSE(is_valid_header_value("a\nb"));
  EXPECT_FALSE(is_valid_header_value(std::string("a\0b", 3)));
  EXPECT_FALSE(is_valid_header_value("\x7f"));
  EXPECT_FALSE(is_valid_header_value("\xD9\x86"));
}

TEST(Words, CallErrorsAndSigninErrors) {
  EXPECT_EQ(call_error_word(CallError::Refused), "refused");
  EXPECT_EQ(call_error_word(CallError::Unavailable), "unavailable");
  EXPECT_EQ(call_error_word(CallError::BadReply), "bad-reply");
  // The numeric values are pinned as well, so reordering the enum or inserting a value in front
  // breaks this test.
  EXPECT_EQ(static_cast<int>(CallError::Refused), 0);
  EXPECT_EQ(static_cast<int>(CallError::Unavailable), 1);
  EXPECT_EQ(static_cast<int>(CallError::BadReply), 2);
  EXPECT_EQ(SigninError::busy().word(), "busy");
  EXPECT_EQ(SigninError::refused().word(), "refused");
  EXPECT_EQ(SigninError::no_vault().word(), "no-vault");
  // The "other" form carries its own word, which is how "unavailable" and "bad-reply" keep theirs
  // in the conversion below, while Refused maps to a kind of its own.
  EXPECT_EQ(SigninError::other("bad-token").word(), "bad-token");
  EXPECT_EQ(to_signin_error(CallError::Refused).kind, SigninError::Kind::Refused);
  EXPECT_EQ(to_signin_error(CallError::Unavailable).word(), "unavailable");
  EXPECT_EQ(to_signin_error(CallError::BadReply).word(), "bad-reply");
}

TEST(ServiceBase, FromHost) { EXPECT_EQ(signin_api_base("app.zorvi.ir"), "https://app.zorvi.ir"); }

// Two sets of defaults exist. A default-constructed options object has the sign-in user agent and
// limits of 4 and 8 seconds. default_http_client_options has no user agent, a connect timeout of
// zero and 30 seconds in total. signin_http_client uses the first user agent.
TEST(HttpClientOptions, ProductionAndFallbackDefaults) {
  const HttpClientOptions o;
  EXPECT_EQ(o.user_agent, std::string("ZorviDesktop-Signin/0.1.0"));
  EXPECT_EQ(o.connect_timeout, std::chrono::seconds(4));
  EXPECT_EQ(o.total_timeout, std::chrono::seconds(8));
  EXPECT_FALSE(o.ca_file);
  EXPECT_TRUE(o.resolve.empty());
  const auto d = default_http_client_options();
  EXPECT_FALSE(d.user_agent);
  EXPECT_EQ(d.connect_timeout.count(), 0);
  EXPECT_EQ(d.total_timeout, std::chrono::seconds(30));
  const auto client = signin_http_client();
  EXPECT_EQ(client.options().user_agent, std::string("ZorviDesktop-Signin/0.1.0"));
}

// The caller chooses only the directory and the service address; keyring names and lock wait are
// fixed. Changing the keyring names would make items saved under the old ones impossible to find.
TEST(Context, BuilderSetsTheFixedParts) {
  const auto ctx = make_signin_context("/tmp/some-dir", "https://app.zorvi.ir");
  EXPECT_EQ(ctx.keyring.service, "ir.zorvi.desktop.signin");
  EXPECT_EQ(ctx.keyring.account, "shared");
  EXPECT_EQ(ctx.keyring.service.size(), 23u);
  EXPECT_EQ(ctx.dir, std::filesystem::path("/tmp/some-dir"));
  EXPECT_EQ(ctx.lock_wait, std::chrono::seconds(3));
  EXPECT_EQ(ctx.api_base, "https://app.zorvi.ir");
}

// The label is built as account, "@", service, then a fixed ending.
TEST(Keyring, LabelForm) {
  EXPECT_EQ(keyring_item_label(keyring_identity()), "shared@ir.zorvi.desktop.signin:default (zorvi-shared-signin v0.1.0)");
}
