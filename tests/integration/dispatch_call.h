#pragma once
// Calls one command through the dispatcher without a display and waits for
// its one answer (inline commands answer on this thread, tasks from a worker).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "main/dispatch.h"
#include "shell/application.h"

namespace zv_test {

inline shell::Answer dispatch_call(const std::string& command, shell::Json args) {
  static auto app = shell::Application::headless({});
  auto answer = std::make_shared<std::promise<shell::Answer>>();
  shell::Invocation inv{command, std::move(args), nullptr, app.get(),
                        shell::Resolver([answer](shell::Answer a) { answer->set_value(std::move(a)); })};
  if (!zorvi::invoke_dispatch(std::move(inv))) return std::unexpected("unknown command " + command);
  auto future = answer->get_future();
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    return std::unexpected("no answer from " + command);
  return future.get();
}

}  // namespace zv_test
