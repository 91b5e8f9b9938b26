#include "shell/invocation.h"

namespace shell {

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
