#pragma once
// Async workers for command tasks and a growing pool for blocking work.
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace shell {

class TaskRuntime {
 public:
  TaskRuntime();
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Runs `task` on one of the async workers; never waits for it.
  void spawn(std::function<void()> task);
  // Runs `work` on the blocking pool, then `then` on an async worker: a task
  // waits for blocking work through the continuation, not by holding a worker.
  void spawn_blocking(std::function<void()> work, std::function<void()> then = {});

  // The process-wide runtime, created on first use.
  static TaskRuntime& global();

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

// Runs `work` on the global runtime's blocking pool and hands what it returned
// to `then` on an async worker; `then` gets nullopt when `work` threw.
template <class Work, class Then>
void run_blocking(Work work, Then then) {
  using Result = std::invoke_result_t<Work&>;
  auto result = std::make_shared<std::optional<Result>>();
  TaskRuntime::global().spawn_blocking([result, work = std::move(work)]() mutable { result->emplace(work()); },
                                       [result, then = std::move(then)]() mutable { then(std::move(*result)); });
}

}  // namespace shell
