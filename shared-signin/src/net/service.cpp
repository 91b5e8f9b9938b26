// The sign-in service calls and the reply rules.
#include "shared_signin/service.h"

namespace shared_signin {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Never throws: a text that is not UTF-8 (impossible for the texts this
// library sends, but possible for a caller's) is sent with U+FFFD in place.
std::string compact(const OrderedJson& j) {
  return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string url_for(std::string_view api_base, std::string_view path) {
  std::string url(api_base);
  url += path;
  return url;
}

std::expected<Json, CallError> post_and_check(HttpClient& client, std::string_view api_base, std::string_view path,
                                              const OrderedJson& body,
                                              const std::vector<std::string>& headers = {}) {
  auto reply = client.post_json(url_for(api_base, path), compact(body), headers);
  if (!reply) return std::unexpected(CallError::Unavailable);
  return check_response(*reply);
}

const std::string* string_member(const Json& value, const char* name) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(name);
  if (it == value.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

}  // namespace

std::string_view call_error_word(CallError e) {
  switch (e) {
    case CallError::Refused: return "refused";
    case CallError::Unavailable: return "unavailable";
    case CallError::BadReply: return "bad-reply";
  }
  return "unavailable";
}

std::string signin_api_base(std::string_view app_host) {
  std::string base("https://");
  base += app_host;
  return base;
}

HttpClient signin_http_client() { return HttpClient::build(HttpClientOptions{}); }

HttpClient signin_http_client(const HttpClientOptions& options) { return HttpClient::build(options); }

std::expected<Json, CallError> check_response(const HttpReply& reply) {
  if (reply.status == 401 || reply.status == 403) return std::unexpected(CallError::Refused);
  if (reply.status < 200 || reply.status > 299) return std::unexpected(CallError::Unavailable);
  if (!reply.body_complete) return std::unexpected(CallError::BadReply);
  // The JSON reader would skip a byte-order mark; a JSON body has none.
  if (std::string_view(reply.body).starts_with("\xEF\xBB\xBF")) return std::unexpected(CallError::BadReply);
  Json value = Json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::unexpected(CallError::BadReply);
  return value;
}

std::expected<std::string, CallError> request_ticket(HttpClient& client, std::string_view api_base,
                                                     std::string_view access_token) {
  // A token that cannot be a header value is never sent (CR or LF would
  // otherwise inject header lines).
  if (!is_valid_header_value(access_token)) return std::unexpected(CallError::Unavailable);
  std::string authorization("Authorization: Bearer ");
  authorization += access_token;
  OrderedJson body;
  body["panel"] = "rimo-desktop";
  auto value = post_and_check(client, api_base, kTicketPath, body, {authorization});
  if (!value) return std::unexpected(value.error());
  const std::string* ticket = string_member(*value, "ticket");
  if (ticket == nullptr || ticket->size() < kMinTicketBytes) return std::unexpected(CallError::BadReply);
  return *ticket;
}

std::expected<ClientSession, CallError> redeem_ticket(HttpClient& client, std::string_view api_base,
                                                      std::string_view ticket) {
  OrderedJson body;
  body["ticket"] = std::string(ticket);
  auto value = post_and_check(client, api_base, kClientSessionPath, body);
  if (!value) return std::unexpected(value.error());
  const Json* user = nullptr;
  if (value->is_object()) {
    const auto it = value->find("user");
    if (it != value->end() && it->is_object()) user = &*it;
  }
  const std::string* id = user != nullptr ? string_member(*user, "id") : nullptr;
  const std::string* token = string_member(*value, "token");
  const std::string* refresh = string_member(*value, "refreshToken");
  if (id == nullptr || id->empty() || token == nullptr || refresh == nullptr) {
    return std::unexpected(CallError::BadReply);
  }
  return ClientSession{*id, *token, *refresh};
}

std::expected<RenewedSession, CallError> refresh_session(HttpClient& client, std::string_view api_base,
                                                         std::string_view refresh_token) {
  OrderedJson body;
  body["refreshToken"] = std::string(refresh_token);
  auto value = post_and_check(client, api_base, kRefreshPath, body);
  if (!value) return std::unexpected(value.error());
  const std::string* token = string_member(*value, "token");
  const std::string* refresh = string_member(*value, "refreshToken");
  if (token == nullptr || refresh == nullptr) return std::unexpected(CallError::BadReply);
  return RenewedSession{*token, *refresh};
}

void post_logout_everywhere(HttpClient& client, std::string_view api_base, std::string_view refresh_token) {
  OrderedJson body;
  body["everywhere"] = true;
  body["refreshToken"] = std::string(refresh_token);
  (void)client.post_json(url_for(api_base, kLogoutPath), compact(body), {}, BodyMode::Discard);
}

}  // namespace shared_signin
