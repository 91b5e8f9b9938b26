// The return path and the hand-off address: the path stays on the site, and
// the address carries the ticket and the path exactly, percent-encoded.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "shared_signin/handoff.h"

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The bytes a component stands for; nullopt when it is not in the encoder's
// form (which also keeps '&', '#' and '?' out of it).
std::optional<std::string> decode_component(std::string_view text) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    if (unreserved(c)) {
      out += char(c);
      continue;
    }
    if (c != '%' || i + 2 >= text.size()) return std::nullopt;
    size_t hi = kHex.find(text[i + 1]), lo = kHex.find(text[i + 2]);
    if (hi == std::string_view::npos || lo == std::string_view::npos) return std::nullopt;
    unsigned char byte = static_cast<unsigned char>(hi * 16 + lo);
    if (unreserved(byte)) return std::nullopt;  // the encoder leaves these as they are
    out += char(byte);
    i += 2;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string ticket = in.ConsumeRandomLengthString();
  std::string address = in.ConsumeRemainingBytesAsString();

  std::string path = shared_signin::return_path(address);
  FUZZ_CHECK(!path.empty() && path[0] == '/', "a return path that does not start with /");
  FUZZ_CHECK(!path.starts_with("//"), "a return path to another host");

  constexpr std::string_view kBase = "https://app.zorvi.ir";
  std::string url = shared_signin::handoff_url(kBase, ticket, path);
  constexpr std::string_view kHead = "https://app.zorvi.ir/api/sso/session?ticket=";
  FUZZ_CHECK(url.starts_with(kHead), "a hand-off address elsewhere");
  std::string_view query(url);
  query.remove_prefix(kHead.size());
  size_t next = query.find("&next=");
  FUZZ_CHECK(next != std::string_view::npos, "a hand-off address without the return path");
  FUZZ_CHECK(decode_component(query.substr(0, next)) == ticket, "the ticket does not survive the address");
  FUZZ_CHECK(decode_component(query.substr(next + 6)) == path, "the return path does not survive the address");
  return 0;
}
