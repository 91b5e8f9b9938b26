#pragma once
// The calls to the platform's sign-in service. The service
// origin (`api_base`, e.g. "https://app.zorvi.ir", no trailing slash) is a
// parameter everywhere; the program builds it with signin_api_base from its
// compiled-in application host. Every call blocks its thread.
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shared_signin/http_client.h"

namespace shared_signin {

inline constexpr std::string_view kTicketPath = "/api/sso/ticket";
inline constexpr std::string_view kClientSessionPath = "/api/sso/client-session";
inline constexpr std::string_view kRefreshPath = "/api/auth/refresh";
inline constexpr std::string_view kLogoutPath = "/api/auth/logout";
inline constexpr std::string_view kHandoffPath = "/api/sso/session";
inline constexpr std::size_t kMinTicketBytes = 16;

// Why a call gave no result; the numeric values are the codes the family shares.
enum class CallError { Refused = 0, Unavailable = 1, BadReply = 2 };

// "refused", "unavailable", "bad-reply".
std::string_view call_error_word(CallError e);

struct ClientSession {
  std::string user_id;  // non-empty
  std::string token;    // the new access token
  std::string refresh_token;
};

// The result of the renewal call made at start-up.
struct RenewedSession {
  std::string token;
  std::string refresh_token;
};

// "https://" + app_host.
std::string signin_api_base(std::string_view app_host);

// The production client: connect 4 s, total 8 s, user agent
// "ZorviDesktop-Signin/0.1.0", the system's CA store.
HttpClient signin_http_client();
// The same rules with other settings (tests: a CA file, host mapping, short timeouts).
HttpClient signin_http_client(const HttpClientOptions& options);

// 401/403: Refused; other non-2xx: Unavailable; 2xx: the body as one JSON
// value, or BadReply when it was not read whole or is not JSON.
std::expected<nlohmann::json, CallError> check_response(const HttpReply& reply);

// The reply rules of the calls below, on a received reply (check_response
// first, then the members each call needs).
std::expected<std::string, CallError> read_ticket_reply(const HttpReply& reply);
std::expected<ClientSession, CallError> read_client_session_reply(const HttpReply& reply);
std::expected<RenewedSession, CallError> read_refresh_reply(const HttpReply& reply);

// POST api_base + "/api/sso/ticket" with "Authorization: Bearer <token>" and
// {"panel":"rimo-desktop"}; the reply's "ticket" (a string of >= 16 bytes).
std::expected<std::string, CallError> request_ticket(HttpClient& client, std::string_view api_base,
                                                     std::string_view access_token);

// POST api_base + "/api/sso/client-session" with {"ticket":…}; needs
// user.id (non-empty string), token and refreshToken (strings).
std::expected<ClientSession, CallError> redeem_ticket(HttpClient& client, std::string_view api_base,
                                                      std::string_view ticket);

// The renewal at start-up: POST api_base + "/api/auth/refresh" with
// {"refreshToken":…}, no Authorization; needs "token" and "refreshToken" as
// strings (BadReply otherwise). Unavailable also covers "could not be sent".
std::expected<RenewedSession, CallError> refresh_session(HttpClient& client, std::string_view api_base,
                                                         std::string_view refresh_token);

// The sign-out everywhere: POST api_base + "/api/auth/logout" with
// {"everywhere":true,"refreshToken":…}. The outcome is ignored by design and
// the reply body is never read, so nothing is returned.
void post_logout_everywhere(HttpClient& client, std::string_view api_base, std::string_view refresh_token);

}  // namespace shared_signin
