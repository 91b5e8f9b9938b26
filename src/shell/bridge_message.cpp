#include "shell/bridge_message.h"

#include "shell/json_reader.h"

namespace shell {

bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::expected<BridgeMessage, std::string> read_bridge_message(std::string_view text, std::string_view key) {
  if (text.size() > kMaxBridgeMessageBytes) return std::unexpected("bridge: message too large");
  auto parsed = read_json(text, kMaxBridgeNesting);
  if (!parsed && parsed.error().kind == JsonErrorKind::too_deep)
    return std::unexpected("bridge: message nested too deeply");
  if (!parsed || !parsed->is_object()) return std::unexpected("bridge: invalid message");
  Json& message = *parsed;
  auto k = message.find("key");
  if (k == message.end() || !k->is_string() || !keys_equal(k->get_ref<const std::string&>(), key))
    return std::unexpected("bridge: invalid key");
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string())
    return std::unexpected("bridge: the command name must be a string");
  BridgeMessage out{cmd->get<std::string>(), Json::object()};
  if (auto a = message.find("args"); a != message.end()) {
    if (!a->is_object()) return std::unexpected("bridge: the arguments of " + out.command + " must be an object");
    out.args = std::move(*a);
  }
  return out;
}

}  // namespace shell
