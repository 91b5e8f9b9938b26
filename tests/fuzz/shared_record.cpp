// The shared sign-in record reader: whatever it accepts keeps the record
// rules and survives its own JSON form; a record made from valid texts reads
// back unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "shared_signin/record.h"

namespace {

// Compares field by field. A field added to the record must be added here as well, or its loss on
// the way through JSON would go unnoticed.
bool same(const shared_signin::SharedRecord& a, const shared_signin::SharedRecord& b) {
  return a.v == b.v && a.user_id == b.user_id && a.refresh_token == b.refresh_token && a.updated_at == b.updated_at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto record = shared_signin::parse_shared_record(text)) {
    FUZZ_CHECK(record->v == 1, "accepted a record of another version");
    FUZZ_CHECK(shared_signin::is_valid_user_id(record->user_id), "accepted an invalid user id");
    FUZZ_CHECK(shared_signin::is_valid_refresh_token(record->refresh_token), "accepted an invalid refresh token");
    // Writing the accepted record out and reading it again shows that the writer escapes whatever
    // texts the reader lets in.
    auto again = shared_signin::parse_shared_record(shared_signin::shared_record_to_json(*record));
    FUZZ_CHECK(again && same(*again, *record), "a record does not read back from its JSON form");
  }

  // The same input is used a second time, now split into a user id of at most 80 bytes and a token
  // from the rest.
  FuzzedDataProvider in(data, size);
  std::string user = in.ConsumeRandomLengthString(80);
  std::string token = in.ConsumeRemainingBytesAsString();
  auto made = shared_signin::new_shared_record(user, token);
  // Checks both directions at once: a valid user id with an invalid token makes the right side
  // false, so a record returned for that pair fails.
  FUZZ_CHECK(made.has_value() ==
                 (shared_signin::is_valid_user_id(user) && shared_signin::is_valid_refresh_token(token)),
             "a record made from texts that break the rules, or refused from valid ones");
  if (made) {
    // The update time is not passed in, so the record read back is compared with `made` rather
    // than with expected values.
    auto back = shared_signin::parse_shared_record(shared_signin::shared_record_to_json(*made));
    FUZZ_CHECK(back && same(*back, *made), "a new record does not read back");
  }
  return 0;
}
