// The bridge's JSON reader against nlohmann-json: the same texts valid, the
// same values read, and the nesting limit honoured exactly.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "shell/json_reader.h"

namespace {

// Small, so that the fuzzer reaches it with short inputs.
constexpr int kLimit = 8;

int depth(const shell::Json& v) {
  if (!v.is_structured()) return 0;
  int inner = 0;
  for (const auto& child : v) inner = std::max(inner, depth(child));
  return inner + 1;
}

std::string dump(const shell::Json& v) { return v.dump(-1, ' ', false, shell::Json::error_handler_t::strict); }

// The number kinds too: 0 as unsigned is not 0 as signed, 1 is not 1.0.
void kinds(const shell::Json& v, std::string& out) {
  out += static_cast<char>('a' + static_cast<int>(v.type()));
  if (v.is_structured())
    for (const auto& child : v) kinds(child, out);
}

bool same(const shell::Json& a, const shell::Json& b) {
  std::string ka, kb;
  kinds(a, ka);
  kinds(b, kb);
  return ka == kb && dump(a) == dump(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto ours = shell::read_json(text, kLimit);
  shell::Json theirs = shell::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  // nlohmann skips a leading byte order mark and stops at a NUL byte between
  // tokens; the bridge refuses both (a raw NUL is never valid JSON).
  bool theirs_valid = !theirs.is_discarded() && !text.starts_with("\xEF\xBB\xBF") &&
                      text.find('\0') == std::string_view::npos;

  if (ours) {
    FUZZ_CHECK(theirs_valid, "accepted a text nlohmann refuses");
    FUZZ_CHECK(same(*ours, theirs), "read another value than nlohmann");
    FUZZ_CHECK(depth(*ours) <= kLimit, "accepted a value nested beyond the limit");
    return 0;
  }
  FUZZ_CHECK(ours.error().offset <= size, "error offset past the end");
  switch (ours.error().kind) {
    case shell::JsonErrorKind::too_deep:
      FUZZ_CHECK(!theirs_valid || depth(theirs) > kLimit, "refused as too deep a value within the limit");
      break;
    case shell::JsonErrorKind::invalid:
      FUZZ_CHECK(!theirs_valid, "refused a text nlohmann accepts");
      break;
    case shell::JsonErrorKind::no_memory:
      break;
  }
  return 0;
}
