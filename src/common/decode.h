#pragma once
// What commands share for their arguments: the values the shell supplies
// (calling window, managed state) and decoding that answers its own errors.
#include <memory>
#include <optional>
#include <string>

#include "shell/application.h"
#include "shell/args.h"

namespace zorvi {

// The calling window, which the shell supplies rather than the page.
inline std::expected<shell::WindowPtr, std::string> supplied_window(const shell::Invocation& inv) {
  if (!inv.window) return std::unexpected("invalid args `window` for command `" + inv.command + "`: no webview window");
  return inv.window;
}

// A managed state, looked up by its type.
template <class State>
std::expected<std::shared_ptr<State>, std::string> supplied_state(const shell::Invocation& inv) {
  auto state = inv.app ? inv.app->state<State>() : nullptr;
  if (!state)
    return std::unexpected("state not managed for field `slot` on command `" + inv.command +
                           "`. You must call `.manage()` before using this command");
  return state;
}

// Moves a decoded argument into `out`, or answers its error; false when it
// answered.
template <class T>
bool take(shell::Invocation& inv, std::expected<T, std::string> decoded, T& out) {
  if (!decoded) {
    inv.resolver.reject(std::move(decoded.error()));
    return false;
  }
  out = std::move(*decoded);
  return true;
}

}  // namespace zorvi
