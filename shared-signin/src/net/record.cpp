// Record rules, JSON form and the strict reader.
#include "shared_signin/record.h"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "shared_signin/store.h"

namespace shared_signin {
namespace {

bool is_alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The fields in the order of the record and of its array form.
enum Field : int { kV = 0, kUserId = 1, kRefreshToken = 2, kUpdatedAt = 3, kNone = -1 };

Field field_for_key(std::string_view key) {
  if (key == "v") return kV;
  if (key == "user_id") return kUserId;
  if (key == "refresh_token") return kRefreshToken;
  if (key == "updated_at") return kUpdatedAt;
  return kNone;
}

// A SAX reader for exactly the record's shape, so that the rules a DOM would
// blur (duplicate members, integer versus float) are kept.
class RecordReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool complete() const {
    if (top_ == Top::Object) return seen_[kV] && seen_[kUserId] && seen_[kRefreshToken] && seen_[kUpdatedAt];
    if (top_ == Top::Array) return index_ == 4;
    return false;
  }
  const SharedRecord& record() const { return record_; }

  bool null() override { return scalar(Kind::Other, 0, 0); }
  bool boolean(bool) override { return scalar(Kind::Other, 0, 0); }
  bool number_integer(number_integer_t v) override { return scalar(Kind::Signed, v, 0); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(Kind::Unsigned, 0, v); }
  bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other, 0, 0); }
  bool string(string_t& s) override { return scalar(Kind::String, 0, 0, &s); }
  bool binary(binary_t&) override { return scalar(Kind::Other, 0, 0); }

  bool start_object(std::size_t) override { return open(Top::Object); }
  bool start_array(std::size_t) override { return open(Top::Array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    if (depth_ != 1) return true;  // inside an ignored member
    current_ = field_for_key(k);
    if (current_ == kNone) return true;
    if (seen_[current_]) return false;  // a member given twice
    seen_[current_] = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Top { None, Object, Array };
  enum class Kind { Signed, Unsigned, String, Other };

  bool open(Top kind) {
    if (depth_ == 0) {
      top_ = kind;
      depth_ = 1;
      return true;
    }
    if (depth_ == 1) {
      // An array element must be one of the four scalars; a known member too.
      if (top_ == Top::Array) return false;
      if (current_ != kNone) return false;
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  bool scalar(Kind kind, std::int64_t s, std::uint64_t u, std::string* text = nullptr) {
    if (depth_ == 0) return false;  // the text is a bare scalar
    if (depth_ > 1) return true;    // inside an ignored member
    Field field = kNone;
    if (top_ == Top::Object) {
      field = current_;
      if (field == kNone) return true;  // an unknown member: any value
    } else {
      if (index_ >= 4) return false;  // more than four elements
      field = static_cast<Field>(index_++);
    }
    switch (field) {
      case kV:
        if (kind != Kind::Unsigned || u > 255) return false;
        record_.v = static_cast<std::uint8_t>(u);
        return true;
      case kUserId:
        if (kind != Kind::String) return false;
        record_.user_id = std::move(*text);
        return true;
      case kRefreshToken:
        if (kind != Kind::String) return false;
        record_.refresh_token = std::move(*text);
        return true;
      case kUpdatedAt:
        if (kind == Kind::Signed) {
          record_.updated_at = s;
          return true;
        }
        if (kind == Kind::Unsigned && u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          record_.updated_at = static_cast<std::int64_t>(u);
          return true;
        }
        return false;
      case kNone:
        break;
    }
    return false;
  }

  Top top_ = Top::None;
  int depth_ = 0;
  Field current_ = kNone;
  int index_ = 0;
  std::array<bool, 4> seen_{};
  SharedRecord record_;
};

}  // namespace

bool is_token_text(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_alnum(c)) continue;
    switch (c) {
      case '+': case '-': case '.': case '/': case '=': case '_': case '~':
        continue;
      default:
        return false;
    }
  }
  return true;
}

bool is_valid_user_id(std::string_view text) {
  if (text.empty() || text.size() > kUserIdMaxBytes) return false;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!is_alnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

bool is_valid_refresh_token(std::string_view text) {
  return text.size() >= kRefreshTokenMinBytes && text.size() <= kRefreshTokenMaxBytes &&
         is_token_text(text);
}

std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token) {
  if (!is_valid_user_id(user_id) || !is_valid_refresh_token(refresh_token)) return std::nullopt;
  return SharedRecord{1, std::string(user_id), std::string(refresh_token), now_ms()};
}

std::string shared_record_to_json(const SharedRecord& record) {
  nlohmann::ordered_json j;
  j["v"] = record.v;
  j["user_id"] = record.user_id;
  j["refresh_token"] = record.refresh_token;
  j["updated_at"] = record.updated_at;
  // A record from new_shared_record is plain ASCII; the handler only matters
  // for a hand-made record and keeps this function from throwing.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<SharedRecord> parse_shared_record(std::string_view text) {
  // The JSON reader would skip a byte-order mark; the record's text has none.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  RecordReader reader;
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader,
                                            nlohmann::json::input_format_t::json, /*strict=*/true);
  if (!ok || !reader.complete()) return std::nullopt;
  const SharedRecord& r = reader.record();
  if (r.v != 1 || !is_valid_user_id(r.user_id) || !is_valid_refresh_token(r.refresh_token)) {
    return std::nullopt;
  }
  return r;
}

}  // namespace shared_signin
