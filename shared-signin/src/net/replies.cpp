// The reply rules of the sign-in service calls: pure, no network.
#include "shared_signin/service.h"

namespace shared_signin {
namespace {

using Json = nlohmann::json;

// The pointer refers into the storage of the given value, so it holds only while that Json lives.
// Null stands for a value that is no object, a missing member and a member of another type, so
// callers need one test for all three.
const std::string* string_member(const Json& value, const char* name) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(name);
  if (it == value.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

}  // namespace

// The status is judged before the body: a 401 with half a body is Refused and a 500 with an HTML
// page is Unavailable. BadReply therefore means a 2xx reply whose content cannot be used.
std::expected<Json, CallError> check_response(const HttpReply& reply) {
  if (reply.status == 401 || reply.status == 403) return std::unexpected(CallError::Refused);
  if (reply.status < 200 || reply.status > 299) return std::unexpected(CallError::Unavailable);
  if (!reply.body_complete) return std::unexpected(CallError::BadReply);
  // The JSON reader would skip a byte-order mark; a JSON body has none.
  if (std::string_view(reply.body).starts_with("\xEF\xBB\xBF")) return std::unexpected(CallError::BadReply);
  // A syntax error gives a discarded value here, not an exception. An empty body is one too, so a
  // 204 ends as BadReply.
  Json value = Json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::unexpected(CallError::BadReply);
  return value;
}

std::expected<std::string, CallError> read_ticket_reply(const HttpReply& reply) {
  auto value = check_response(reply);
  if (!value) return std::unexpected(value.error());
  const std::string* ticket = string_member(*value, "ticket");
  // The length is counted in bytes.
  if (ticket == nullptr || ticket->size() < kMinTicketBytes) return std::unexpected(CallError::BadReply);
  return *ticket;
}

std::expected<ClientSession, CallError> read_client_session_reply(const HttpReply& reply) {
  auto value = check_response(reply);
  if (!value) return std::unexpected(value.error());
  // Stays null when "user" is missing or is, say, a string; the id is then null as well and the
  // test below covers it.
  const Json* user = nullptr;
  if (value->is_object()) {
    const auto it = value->find("user");
    if (it != value->end() && it->is_object()) user = &*it;
  }
  const std::string* id = user != nullptr ? string_member(*user, "id") : nullptr;
  const std::string* token = string_member(*value, "token");
  const std::string* refresh = string_member(*value, "refreshToken");
  // Just the id must be non-empty; an empty token or refresh token passes.
  if (id == nullptr || id->empty() || token == nullptr || refresh == nullptr) {
    return std::unexpected(CallError::BadReply);
  }
  return ClientSession{*id, *token, *refresh};
}

std::expected<RenewedSession, CallError> read_refresh_reply(const HttpReply& reply) {
  auto value = check_response(reply);
  if (!value) return std::unexpected(value.error());
  const std::string* token = string_member(*value, "token");
  const std::string* refresh = string_member(*value, "refreshToken");
  if (token == nullptr || refresh == nullptr) return std::unexpected(CallError::BadReply);
  return RenewedSession{*token, *refresh};
}

}  // namespace shared_signin
