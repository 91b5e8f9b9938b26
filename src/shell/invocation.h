#pragma once
// One command call from a page: its name, arguments, caller and the one-shot
// answer channel back to the page.
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/json.h"

namespace shell {

class Application;
class WebviewWindow;
using WindowPtr = std::shared_ptr<WebviewWindow>;

using Answer = std::expected<Json, std::string>;

// Answers a page's call exactly once, from any thread. A Resolver that is
// destroyed without answering rejects the call, so a lost answer never looks
// like success to the page.
class Resolver {
 public:
  using Sink = std::function<void(Answer)>;
  Resolver() = default;
  explicit Resolver(Sink sink) : sink_(std::move(sink)) {}
  Resolver(Resolver&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  Resolver& operator=(Resolver&& other) noexcept;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;
  ~Resolver();

  void answer(Answer result);
  void resolve(Json value) { answer(std::move(value)); }
  void reject(std::string error) { answer(std::unexpected(std::move(error))); }
  bool answered() const { return !sink_; }

 private:
  Sink sink_;
};

inline constexpr const char* kUnansweredText = "command ended without an answer";

struct Invocation {
  std::string command;
  Json args = Json::object();  // always an object for program commands
  WindowPtr window;            // the calling webview's window
  Application* app = nullptr;
  Resolver resolver;
};

// The rejection text for a command that ended by throwing: names the command
// and what went wrong, in one line (no stack, no argument values).
std::string failure_text(std::string_view command, std::exception_ptr error);

// Rejects the call with failure_text for the exception being handled, when
// the call is still unanswered. Never throws: for use inside catch blocks.
void reject_failure(Invocation& inv) noexcept;

// Runs `body` (a command working on `inv`); an exception that escapes it ends
// as the call's rejection instead of unwinding into the caller.
template <class Body>
void run_guarded(Invocation& inv, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    reject_failure(inv);
  }
}

// The program's command handler: true when it knew the name (and has answered,
// or will answer); false lets the shell answer "Command {} not found". A
// handler that returns false must leave the invocation untouched.
using CommandHandler = bool (*)(Invocation&&);

}  // namespace shell
