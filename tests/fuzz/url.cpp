// The URL parser: an address it reads re-reads to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "shell/url.h"

namespace {

// The comparison starts from the serialized text, not from the raw input, because parsing may
// already have normalised that. From there one more round of parsing and serializing must change
// nothing.
void check_reparses(const shell::Url& url) {
  std::string text = url.serialize();
  auto again = shell::Url::parse(text);
  FUZZ_CHECK(again.has_value(), "a serialized URL does not parse");
  FUZZ_CHECK(again->serialize() == text, "a serialized URL re-parses to another one");
  FUZZ_CHECK(again->origin() == url.origin(), "a serialized URL re-parses to another origin");
  if (url.host()) FUZZ_CHECK(again->host() == url.host(), "a serialized URL re-parses to another host");
  FUZZ_CHECK(again->port() == url.port(), "a serialized URL re-parses to another port");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // One input yields two addresses, and each is parsed on its own. A refused address is a normal
  // result and is skipped.
  std::string base_text = in.ConsumeRandomLengthString();
  std::string text = in.ConsumeRemainingBytesAsString();

  auto base = shell::Url::parse(base_text);
  if (base) check_reparses(*base);
  auto alone = shell::Url::parse(text);
  if (alone) check_reparses(*alone);
  return 0;
}
