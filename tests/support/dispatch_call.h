#pragma once
// Calls one command through the dispatcher without a display and waits for
// its one answer (inline commands answer on this thread, tasks from a worker).
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "main/dispatch.h"
#include "shell/application.h"

namespace zv_test {

// The answer, or an error text when the dispatcher did not know the name or
// no answer came. `answers` counts how often the resolver was called.
inline shell::Answer dispatch_call(shell::Application& app, const std::string& command, shell::Json args,
                                   int* answers = nullptr) {
  auto answer = std::make_shared<std::promise<shell::Answer>>();
  auto count = std::make_shared<int>(0);
  shell::Invocation inv{command, std::move(args), nullptr, &app,
                        shell::Resolver([answer, count](shell::Answer a) {
                          if ((*count)++ == 0) answer->set_value(std::move(a));
                        })};
  if (!zorvi::invoke_dispatch(std::move(inv))) return std::unexpected("unknown command " + command);
  auto future = answer->get_future();
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    return std::unexpected("no answer from " + command);
  auto result = future.get();
  if (answers) *answers = *count;
  return result;
}

inline shell::Answer dispatch_call(const std::string& command, shell::Json args) {
  static auto app = shell::Application::headless({});
  return dispatch_call(*app, command, std::move(args));
}

}  // namespace zv_test
