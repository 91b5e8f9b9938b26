// The bridge message check: any text, against the process's key. Whatever it
// accepts names that exact key; a key of the same length that differs is
// always refused.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "shell/bridge_message.h"

namespace {

constexpr std::string_view kKey = "3f9c2a7d41b8e6050c1d9e8f7a6b5c4d";
// Differs from kKey in the last character alone, so a comparison that looks at the length or at a
// prefix would let it through.
constexpr std::string_view kOtherKey = "3f9c2a7d41b8e6050c1d9e8f7a6b5c4e";

// The arguments error carries the command name in its middle, so just its two ends are compared. A
// new or reworded error text in the reader has to be added here too.
bool known_error(const std::string& e) {
  return e == "bridge: message too large" || e == "bridge: message nested too deeply" ||
         e == "bridge: invalid message" || e == "bridge: invalid key" ||
         e == "bridge: the command name must be a string" ||
         (e.starts_with("bridge: the arguments of ") && e.ends_with(" must be an object"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = shell::read_bridge_message(text, kKey);
  if (!message) {
    FUZZ_CHECK(known_error(message.error()), "an error text the page does not know");
    return 0;
  }
  FUZZ_CHECK(message->args.is_object(), "arguments that are not an object");
  auto parsed = shell::Json::parse(text, nullptr, false);
  // A failed parse gives a discarded value, not an exception. is_object() has to come first,
  // because value() throws on anything but an object.
  FUZZ_CHECK(parsed.is_object() && parsed.value("key", std::string()) == kKey, "accepted without the key");
  FUZZ_CHECK(parsed.value("cmd", std::string()) == message->command, "another command than the message names");
  // The same text has just passed with kKey, so the key is the one thing left to refuse.
  auto other = shell::read_bridge_message(text, kOtherKey);
  FUZZ_CHECK(!other && other.error() == "bridge: invalid key", "accepted under a wrong key");
  return 0;
}
