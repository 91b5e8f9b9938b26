#pragma once
// The checks every page message passes before the access control sees it:
// size, one JSON object within the nesting limit, the bridge key, a command
// name and an arguments object.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "shell/json.h"

namespace shell {

// WebKit hands pages network reads of ~19 MiB and more, and a download chunk
// carries all that was buffered as Base64: messages of 28-44 MB occur.
inline constexpr size_t kMaxBridgeMessageBytes = 128u << 20;
// Deep nesting would make later copies of the value recurse without bound.
inline constexpr int kMaxBridgeNesting = 256;

struct BridgeMessage {
  std::string command;
  Json args;  // always an object
};

// The message's command and arguments, or the text the page's call is
// rejected with. `key` is compared in constant time.
std::expected<BridgeMessage, std::string> read_bridge_message(std::string_view text, std::string_view key);

// Equal texts, in time that depends on the length only.
bool keys_equal(std::string_view a, std::string_view b);

}  // namespace shell
