#pragma once
// The shared sign-in record, its rules, its JSON form and
// the strict reader of a stored text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shared_signin {

struct SharedRecord {
  std::uint8_t v = 1;
  std::string user_id;
  std::string refresh_token;
  std::int64_t updated_at = 0;
};

inline constexpr std::size_t kUserIdMaxBytes = 64;
inline constexpr std::size_t kRefreshTokenMinBytes = 16;
inline constexpr std::size_t kRefreshTokenMaxBytes = 4096;

// Every byte in the token set: A-Z a-z 0-9 + - . / = _ ~ (empty text: true).
bool is_token_text(std::string_view text);
// 1 to 64 bytes of A-Z a-z 0-9 - _.
bool is_valid_user_id(std::string_view text);
// 16 to 4096 bytes of the token set.
bool is_valid_refresh_token(std::string_view text);

// A record stamped with now_ms() and v = 1, or nullopt when either text breaks its rules.
std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token);

// The compact keyring form: {"v":1,"user_id":"…","refresh_token":"…","updated_at":N}.
std::string shared_record_to_json(const SharedRecord& record);

// Reads a stored text: one JSON object (members in any order, unknown members
// ignored, none of the four twice or missing; v an integer 0-255, updated_at a
// signed 64-bit integer) or an array of the four values in order; then the
// record rules (v == 1, valid user id and refresh token). nullopt otherwise.
std::optional<SharedRecord> parse_shared_record(std::string_view text);

}  // namespace shared_signin
