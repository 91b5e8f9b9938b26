#pragma once
// One command call from a page: its name, arguments, caller and the one-shot
// answer channel back to the page.
#include <expected>
#include <functional>
#include <memory>
#include <string>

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

// The program's command handler: true when it knew the name (and has answered,
// or will answer); false lets the shell answer "Command {} not found". A
// handler that returns false must leave the invocation untouched.
using CommandHandler = bool (*)(Invocation&&);

}  // namespace shell
