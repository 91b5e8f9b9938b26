#include "shell/invocation.h"

#include <new>

namespace shell {

namespace {

// The library's own text without its "[json.exception.type_error.302] " tag.
std::string_view json_reason(const Json::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return text;
}

std::string reason(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const Json::exception& e) {
    return "bad JSON value: " + std::string(json_reason(e));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unexpected failure";
}

}  // namespace

std::string failure_text(std::string_view command, std::exception_ptr error) {
  // Before its name is read, a message has no command to name.
  if (command.empty()) return "bridge: the message failed: " + reason(error);
  std::string text = "command ";
  text += command;
  text += " failed: ";
  text += reason(error);
  return text;
}

void reject_failure(Invocation& inv) noexcept {
  if (inv.resolver.answered()) return;
  try {
    inv.resolver.reject(failure_text(inv.command, std::current_exception()));
  } catch (...) {
    // Building the text failed (no memory left): the resolver, if it still
    // holds the call, rejects it with its own fixed text when it goes.
  }
}

Resolver& Resolver::operator=(Resolver&& other) noexcept {
  if (this != &other) {
    if (sink_) {
      // The call being replaced would otherwise never hear back.
      Sink lost = std::exchange(sink_, nullptr);
      try {
        lost(std::unexpected(std::string(kUnansweredText)));
      } catch (...) {
      }
    }
    sink_ = std::exchange(other.sink_, nullptr);
  }
  return *this;
}

Resolver::~Resolver() {
  if (!sink_) return;
  try {
    answer(std::unexpected(std::string(kUnansweredText)));
  } catch (...) {
    // Nothing is left to tell: the page's call is lost either way.
  }
}

void Resolver::answer(Answer result) {
  if (!sink_) return;
  // Cleared before the call, so an answer given from inside the sink is ignored.
  Sink sink = std::exchange(sink_, nullptr);
  sink(std::move(result));
}

}  // namespace shell
