#pragma once
// Argument checks in declaration order, for commands that decode before they
// act: the first failure is kept and becomes the answer.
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

class Decoder {
 public:
  explicit Decoder(const shell::Invocation& inv) : inv_(inv) {}
  Decoder& window() { return check(supplied_window(inv_)); }
  template <class State>
  Decoder& state() { return check(supplied_state<State>(inv_)); }
  Decoder& text(const char* key) { return check(shell::arg_text(inv_, key)); }
  Decoder& opt_text(const char* key) { return check(shell::arg_opt_text(inv_, key)); }
  Decoder& opt_number(const char* key) { return check(shell::arg_opt_number(inv_, key)); }
  Decoder& opt_rate(const char* key) { return check(shell::arg_opt_rate(inv_, key)); }
  Decoder& opt_count(const char* key) { return check(shell::arg_opt_count(inv_, key)); }
  const std::optional<std::string>& error() const { return error_; }

 private:
  template <class T>
  Decoder& check(const std::expected<T, std::string>& r) {
    if (!error_ && !r) error_ = r.error();
    return *this;
  }
  const shell::Invocation& inv_;
  std::optional<std::string> error_;
};

// For commands that are not available in this build yet: the arguments are
// still checked, then the call is refused.
inline void answer_not_implemented(shell::Invocation& inv, const Decoder& d) {
  inv.resolver.reject(d.error() ? *d.error() : std::string("not implemented yet"));
}

}  // namespace zorvi
