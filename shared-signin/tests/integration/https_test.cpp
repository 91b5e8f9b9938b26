// The sign-in service calls against a local TLS server with a CA made per run.
#include <gtest/gtest.h>

#include <chrono>

#include "shared_signin/service.h"
#include "tls_server.h"

using namespace shared_signin;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The test framework builds a new fixture for each test, so every test has its own server and
// starts with an empty request log.
class Https : public ::testing::Test {
 protected:
  signin_test::TlsServer server;
  // The options come from the server object, among them the CA file that makes its certificate
  // acceptable.
  HttpClient client() const { return signin_http_client(server.client_options()); }
  HttpClient client(std::chrono::milliseconds total) const { return signin_http_client(server.client_options(total)); }
};

}  // namespace

// Pins the exact request. The route is part of the base address, so the path the server logs is
// the route followed by the call's own path.
TEST_F(Https, TicketRequestForm) {
  auto c = client();
  const auto ticket = request_ticket(c, server.base("/r/200/ticket16"), "access.token-1");
  ASSERT_TRUE(ticket.has_value());
  EXPECT_EQ(*ticket, "0123456789abcdef");
  const auto reqs = server.requests();
  // Stops the test here when nothing was logged, because reqs[0] is read next.
  ASSERT_EQ(reqs.size(), 1u);
  const auto& r = reqs[0];
  EXPECT_EQ(r["method"], "POST");
  EXPECT_EQ(r["path"], "/r/200/ticket16/api/sso/ticket");
  EXPECT_EQ(r["headers"]["authorization"], "Bearer access.token-1");
  EXPECT_EQ(r["headers"]["content-type"], "application/json");
  EXPECT_EQ(r["headers"]["user-agent"], "ZorviDesktop-Signin/0.1.0");
  EXPECT_EQ(r["body"], R"({"panel":"rimo-desktop"})");
}

// Shows both sides of each rule: a ticket of 16 bytes passes and one of 15 does not, 201 is as
// good as 200, and a redirect counts as Unavailable. The 204 passes the status check and fails on
// its empty body.
TEST_F(Https, TicketRules) {
  auto c = client();
  // An empty error means that the call must succeed.
  const struct {
    const char* route;
    std::optional<CallError> error;
  } cases[] = {
      {"/r/200/ticket16", std::nullopt},         {"/r/201/ticket16", std::nullopt},
      {"/r/200/ticket15", CallError::BadReply},  {"/r/200/ticketnum", CallError::BadReply},
      {"/r/200/noticket", CallError::BadReply},  {"/r/200/empty", CallError::BadReply},
      {"/r/200/html", CallError::BadReply},      {"/r/204/empty", CallError::BadReply},
      {"/r/401/json", CallError::Refused},       {"/r/403/json", CallError::Refused},
      {"/r/400/json", CallError::Unavailable},   {"/r/402/json", CallError::Unavailable},
      {"/r/404/json", CallError::Unavailable},   {"/r/429/json", CallError::Unavailable},
      {"/r/500/json", CallError::Unavailable},   {"/r/302/json", CallError::Unavailable},
  };
  for (const auto& k : cases) {
    const auto t = request_ticket(c, server.base(k.route), "tok");
    if (k.error) {
      ASSERT_FALSE(t.has_value()) << k.route;
      EXPECT_EQ(t.error(), *k.error) << k.route;
    } else {
      EXPECT_TRUE(t.has_value()) << k.route;
    }
  }
}

TEST_F(Https, TokenThatIsNotAHeaderValueIsNeverSent) {
  auto c = client();
  // The last value is well-formed UTF-8 without any line break, so the rule refuses more than CR
  // and LF.
  for (const char* bad : {"a\r\nX-Injected: 1", "a\nb", "\xD9\x86"}) {
    const auto t = request_ticket(c, server.base("/r/200/ticket16"), bad);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error(), CallError::Unavailable);
  }
  // Unavailable could also come from a failed connection; the empty log shows that no request
  // arrived.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Https, RedemptionForm) {
  auto c = client();
  const auto s = redeem_ticket(c, server.base("/r/200/session"), "ticket-0123456789");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->user_id, "user-1");
  EXPECT_EQ(s->token, "access-2");
  EXPECT_EQ(s->refresh_token, "refresh-token-0002");
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["path"], "/r/200/session/api/sso/client-session");
  EXPECT_EQ(reqs[0]["body"], R"({"ticket":"ticket-0123456789"})");
  // The ticket in the body is the only credential of this call.
  EXPECT_FALSE(reqs[0]["headers"].contains("authorization"));
  EXPECT_EQ(reqs[0]["headers"]["content-type"], "application/json");
}

TEST_F(Https, RedemptionRules) {
  auto c = client();
  // These replies all have status 200, so the refusal comes from the body: an id that is not a
  // string or is empty, a missing token, a "user" that is no object, or no session at all.
  for (const char* route : {"/r/200/session_numid", "/r/200/session_emptyid", "/r/200/session_notoken",
                            "/r/200/session_userstr", "/r/200/ticket16", "/r/200/html"}) {
    const auto s = redeem_ticket(c, server.base(route), "t");
    ASSERT_FALSE(s.has_value()) << route;
    EXPECT_EQ(s.error(), CallError::BadReply) << route;
  }
  const auto empty_rt = redeem_ticket(c, server.base("/r/200/session_emptyrt"), "t");
  ASSERT_TRUE(empty_rt.has_value());  // the record's own rules come later
  EXPECT_EQ(empty_rt->refresh_token, "");
  EXPECT_EQ(empty_rt->token, "");
  // The status decides before the session members are looked for.
  const auto refused = redeem_ticket(c, server.base("/r/403/json"), "t");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), CallError::Refused);
}

// Besides the request form, this checks that one client can go on after failed replies.
TEST_F(Https, RenewalFormAndRules) {
  auto c = client();
  const auto r = refresh_session(c, server.base("/r/200/renewed"), "refresh-token-0001");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->token, "access-3");
  EXPECT_EQ(r->refresh_token, "refresh-token-0003");
  // The log is taken before the failing calls below, which would add to its size.
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["path"], "/r/200/renewed/api/auth/refresh");
  EXPECT_EQ(reqs[0]["body"], R"({"refreshToken":"refresh-token-0001"})");
  EXPECT_FALSE(reqs[0]["headers"].contains("authorization"));
  for (const char* route : {"/r/200/renewed_notoken", "/r/200/renewed_numrt", "/r/200/empty"}) {
    const auto bad = refresh_session(c, server.base(route), "x");
    ASSERT_FALSE(bad.has_value()) << route;
    EXPECT_EQ(bad.error(), CallError::BadReply) << route;
  }
  // With these two statuses the body is never parsed, so the word depends on the status alone.
  EXPECT_EQ(refresh_session(c, server.base("/r/401/json"), "x").error(), CallError::Refused);
  EXPECT_EQ(refresh_session(c, server.base("/r/500/json"), "x").error(), CallError::Unavailable);
}

TEST_F(Https, LogoutFormAndItsBodyIsNotRead) {
  // The time limit is twice the 3 s allowed below, so a call that waited for the body would run
  // past that bound and fail the test.
  auto c = client(6000ms);
  const auto start = Clock::now();
  // Headers that announce a body which never comes: the call ends with them.
  post_logout_everywhere(c, server.base("/headers/200"), "refresh-token-0001");
  EXPECT_LT(Clock::now() - start, 3000ms);
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["path"], "/headers/200/api/auth/logout");
  // The member order is that of the assignments in the call; the comparison is on text, not on
  // parsed JSON.
  EXPECT_EQ(reqs[0]["body"], R"({"everywhere":true,"refreshToken":"refresh-token-0001"})");
  EXPECT_FALSE(reqs[0]["headers"].contains("authorization"));
  EXPECT_EQ(reqs[0]["headers"]["user-agent"], "ZorviDesktop-Signin/0.1.0");
}

TEST_F(Https, RefusedReplyBodyIsNotRead) {
  // The replies announce a body and never send a byte of it: a client that
  // waits for the body it will not read waits for the whole timeout.
  auto c = client(6000ms);
  const struct {
    const char* route;
    CallError error;
  } cases[] = {
      {"/headers/401", CallError::Refused},
      {"/headers/403", CallError::Refused},
      {"/headers/404", CallError::Unavailable},
      {"/headers/500", CallError::Unavailable},
      {"/stall/401", CallError::Refused},
  };
  // One client serves all the cases, so a reply left unfinished must not spoil the next call.
  for (const auto& k : cases) {
    const auto start = Clock::now();
    const auto t = request_ticket(c, server.base(k.route), "tok");
    EXPECT_LT(Clock::now() - start, 3000ms) << k.route;
    ASSERT_FALSE(t.has_value()) << k.route;
    EXPECT_EQ(t.error(), k.error) << k.route;
  }
}

TEST_F(Https, ReplyBodyIsReadUpToOneMebibyte) {
  auto c = client();
  // 1048576 is 1024 * 1024, the largest body still read whole; the ticket must come out of it
  // intact.
  const auto exact = request_ticket(c, server.base("/big/1048576"), "tok");
  ASSERT_TRUE(exact.has_value()) << static_cast<int>(exact.error());
  EXPECT_EQ(*exact, "0123456789abcdef");
  const auto over = request_ticket(c, server.base("/big/1048577"), "tok");
  ASSERT_FALSE(over.has_value());
  // BadReply and not Unavailable: the status was already accepted, and only the body broke a rule.
  EXPECT_EQ(over.error(), CallError::BadReply);
}

// If the interim reply were taken as the final one, its status below 200 would turn both calls
// into Unavailable.
TEST_F(Https, InformationalReplyBeforeTheFinalOneIsSkipped) {
  auto c = client();
  const auto ok = request_ticket(c, server.base("/info/200/ticket16"), "tok");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, "0123456789abcdef");
  const auto refused = request_ticket(c, server.base("/info/401/json"), "tok");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), CallError::Refused);
}

TEST_F(Https, NoReplyInTimeIsUnavailable) {
  auto c = client(1000ms);
  const auto start = Clock::now();
  const auto t = request_ticket(c, server.base("/hang"), "tok");
  const auto took = Clock::now() - start;
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error(), CallError::Unavailable);
  // The lower bound shows that the call ended by its time limit and not by an early failure; 50 ms
  // are left for timer differences.
  EXPECT_GE(took, 950ms);
  EXPECT_LT(took, 2500ms);
}

TEST_F(Https, StalledBodyIsBadReply) {
  auto c = client(1000ms);
  const auto start = Clock::now();
  const auto t = request_ticket(c, server.base("/stall/200"), "tok");
  const auto took = Clock::now() - start;
  ASSERT_FALSE(t.has_value());
  // In contrast to the silent server above, a good status did arrive here, so the fault lies in
  // the body and the word changes.
  EXPECT_EQ(t.error(), CallError::BadReply);
  EXPECT_GE(took, 950ms);
  EXPECT_LT(took, 2500ms);
}

TEST_F(Https, BodyHasItsOwnTimeLimitFromTheReply) {
  // 0.7 s to the headers plus 0.7 s of body: more than the 1 s limit in all,
  // but each part within it.
  auto c = client(1000ms);
  const auto t = request_ticket(c, server.base("/slow/700/700"), "tok");
  ASSERT_TRUE(t.has_value()) << static_cast<int>(t.error());
  EXPECT_EQ(*t, "0123456789abcdef");
}

TEST_F(Https, HeadersTooLateIsUnavailable) {
  auto c = client(1000ms);
  // The headers come after 1.6 s against a limit of 1 s, and the body adds no delay, so the wait
  // for the headers is what fails.
  const auto t = request_ticket(c, server.base("/slow/1600/0"), "tok");
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error(), CallError::Unavailable);
}

TEST_F(Https, ConnectionRefusedIsUnavailable) {
  const int port = signin_test::closed_port();
  auto options = server.client_options();
  // Maps the name and port to the loopback address, so no name lookup can influence the result.
  options.resolve = {"signin.test:" + std::to_string(port) + ":127.0.0.1"};
  auto c = signin_http_client(options);
  const auto t = request_ticket(c, "https://signin.test:" + std::to_string(port), "tok");
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error(), CallError::Unavailable);
}

TEST_F(Https, HostNameIsVerified) {
  auto options = server.client_options();
  // The other name leads to the running server, so the connection itself works and the mismatch
  // with the certificate is what remains to fail.
  options.resolve = {"wrong.test:" + std::to_string(server.port()) + ":127.0.0.1"};
  auto c = signin_http_client(options);
  const auto t = request_ticket(c, "https://wrong.test:" + std::to_string(server.port()) + "/r/200/ticket16", "tok");
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error(), CallError::Unavailable);
  // The handshake fails before any request, so the token was not sent.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Https, CertificateIsVerifiedAgainstTheSystemStore) {
  auto options = server.client_options();
  options.ca_file.reset();  // production: the system store, which does not know the test CA
  auto c = signin_http_client(options);
  // The same address succeeds in TicketRequestForm; the absent CA file is the only difference that
  // matters.
  const auto t = request_ticket(c, server.base("/r/200/ticket16"), "tok");
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error(), CallError::Unavailable);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Https, OnlyHttpsIsSpoken) {
  // A plain TCP listener: a client that spoke http would send its request to it.
  signin_test::PlainListener listener;
  auto options = server.client_options(1000ms);
  options.resolve = {"signin.test:" + std::to_string(listener.port()) + ":127.0.0.1"};
  auto c = signin_http_client(options);
  // The name is mapped to the listener, so a client willing to speak http would find it and reveal
  // itself there.
  const auto t = request_ticket(c, "http://signin.test:" + std::to_string(listener.port()), "tok");
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error(), CallError::Unavailable);
  // Not a single byte may arrive, as the request would carry the token unencrypted.
  EXPECT_EQ(listener.received(), "");
}

// The calls differ in path, headers and reply form, and each must succeed on the client the
// previous one used.
TEST_F(Https, OneClientServesSeveralCalls) {
  auto c = client();
  EXPECT_TRUE(refresh_session(c, server.base("/r/200/renewed"), "refresh-token-0001"));
  EXPECT_TRUE(request_ticket(c, server.base("/r/200/ticket16"), "access-3"));
  EXPECT_TRUE(redeem_ticket(c, server.base("/r/200/session"), "0123456789abcdef"));
  // One logged request per call: nothing was repeated or left out.
  EXPECT_EQ(server.requests().size(), 3u);
}
