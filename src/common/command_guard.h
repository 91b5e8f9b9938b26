#pragma once
// Runs a command body and answers its result; an exception becomes an error
// answer instead of unwinding into the shell.
#include <exception>
#include <string>

#include "shell/invocation.h"

namespace zorvi {

template <class Body>
void answer_guarded(shell::Invocation& inv, Body&& body) {
  shell::Answer answer;
  try {
    answer = body();
  } catch (const std::exception& e) {
    answer = std::unexpected(std::string(e.what()));
  } catch (...) {
    answer = std::unexpected(std::string("command failed"));
  }
  inv.resolver.answer(std::move(answer));
}

}  // namespace zorvi
