// The sign-in service calls.
#include "shared_signin/service.h"

namespace shared_signin {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Never throws: a text that is not UTF-8 (impossible for the texts this
// library sends, but possible for a caller's) is sent with U+FFFD in place.
std::string compact(const OrderedJson& j) {
  // An indent of -1 writes one line without spaces. The ordered type keeps members in the order
  // they were assigned, so reordering assignments in the callers changes the body text.
  return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// Plain joining, with no slash added or removed: the base must not end in the slash that the path
// begins with.
std::string url_for(std::string_view api_base, std::string_view path) {
  std::string url(api_base);
  url += path;
  return url;
}

// Unavailable here means that no reply came. A reply with an error status still counts as success,
// and the read functions judge it.
std::expected<HttpReply, CallError> post(HttpClient& client, std::string_view api_base, std::string_view path,
                                         const OrderedJson& body, const std::vector<std::string>& headers = {}) {
  auto reply = client.post_json(url_for(api_base, path), compact(body), headers);
  if (!reply) return std::unexpected(CallError::Unavailable);
  return std::move(*reply);
}

}  // namespace

std::string_view call_error_word(CallError e) {
  switch (e) {
    case CallError::Refused: return "refused";
    case CallError::Unavailable: return "unavailable";
    case CallError::BadReply: return "bad-reply";
  }
  // Reached only when e holds a number that is none of the enumerators.
  return "unavailable";
}

// The host goes in unchanged, so it has to come without a scheme or a trailing slash; a port may
// follow it.
std::string signin_api_base(std::string_view app_host) {
  std::string base("https://");
  base += app_host;
  return base;
}

HttpClient signin_http_client() { return HttpClient::build(HttpClientOptions{}); }

HttpClient signin_http_client(const HttpClientOptions& options) { return HttpClient::build(options); }

// The access token travels in a header, while the other calls put their credential in the JSON
// body.
std::expected<std::string, CallError> request_ticket(HttpClient& client, std::string_view api_base,
                                                     std::string_view access_token) {
  // A token that cannot be a header value is never sent (CR or LF would
  // otherwise inject header lines).
  if (!is_valid_header_value(access_token)) return std::unexpected(CallError::Unavailable);
  // Headers are passed on as whole "Name: value" lines.
  std::string authorization("Authorization: Bearer ");
  authorization += access_token;
  OrderedJson body;
  body["panel"] = "rimo-desktop";
  auto reply = post(client, api_base, kTicketPath, body, {authorization});
  if (!reply) return std::unexpected(reply.error());
  return read_ticket_reply(*reply);
}

// Sends no Authorization header: the ticket in the body is the credential.
std::expected<ClientSession, CallError> redeem_ticket(HttpClient& client, std::string_view api_base,
                                                      std::string_view ticket) {
  OrderedJson body;
  body["ticket"] = std::string(ticket);
  auto reply = post(client, api_base, kClientSessionPath, body);
  if (!reply) return std::unexpected(reply.error());
  return read_client_session_reply(*reply);
}

// On success the caller gets a new refresh token along with the access token and has to keep the
// pair from this reply.
std::expected<RenewedSession, CallError> refresh_session(HttpClient& client, std::string_view api_base,
                                                         std::string_view refresh_token) {
  OrderedJson body;
  body["refreshToken"] = std::string(refresh_token);
  auto reply = post(client, api_base, kRefreshPath, body);
  if (!reply) return std::unexpected(reply.error());
  return read_refresh_reply(*reply);
}

// Best effort: the result is dropped, so a refusal or a dead connection goes unnoticed by the
// caller, and sign-out carries on.
void post_logout_everywhere(HttpClient& client, std::string_view api_base, std::string_view refresh_token) {
  OrderedJson body;
  body["everywhere"] = true;
  body["refreshToken"] = std::string(refresh_token);
  (void)client.post_json(url_for(api_base, kLogoutPath), compact(body), {}, BodyMode::Discard);
}

}  // namespace shared_signin
