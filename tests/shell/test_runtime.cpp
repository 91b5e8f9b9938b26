#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>

#include "shell/runtime.h"

namespace {

using namespace std::chrono_literals;
using shell::TaskRuntime;

// Generous: only reached when the runtime has hung, never on a slow machine.
constexpr auto kHung = 60s;

int cores() { return int(std::max(2u, std::thread::hardware_concurrency())); }

TEST(TaskRuntime, BlockingWorkBeyondTheCoreCountRunsAtOnce) {
  // Every job waits until all have started: a pool that did not grow with
  // the load would never start the last ones.
  struct Shared {
    explicit Shared(int n) : jobs(n), all_started(n) {}
    const int jobs;
    std::latch all_started;
    std::atomic<int> finished{0};
    std::promise<void> done;
  };
  auto shared = std::make_shared<Shared>(2 * cores() + 3);
  auto done = shared->done.get_future();
  for (int i = 0; i < shared->jobs; ++i)
    TaskRuntime::global().spawn_blocking([shared] {
      shared->all_started.arrive_and_wait();
      if (++shared->finished == shared->jobs) shared->done.set_value();
    });
  ASSERT_EQ(done.wait_for(kHung), std::future_status::ready);
}

TEST(TaskRuntime, ContinuationFollowsTheBlockingWorkOnAnAsyncWorker) {
  struct Shared {
    std::thread::id work_thread, then_thread;
    bool work_done = false, work_done_first = false;
    std::promise<void> done;
  };
  auto shared = std::make_shared<Shared>();
  auto done = shared->done.get_future();
  TaskRuntime::global().spawn_blocking(
      [shared] {
        shared->work_thread = std::this_thread::get_id();
        shared->work_done = true;
      },
      [shared] {
        shared->then_thread = std::this_thread::get_id();
        shared->work_done_first = shared->work_done;
        shared->done.set_value();
      });
  ASSERT_EQ(done.wait_for(kHung), std::future_status::ready);
  EXPECT_TRUE(shared->work_done_first);
  EXPECT_NE(shared->then_thread, shared->work_thread);
  EXPECT_NE(shared->then_thread, std::this_thread::get_id());
}

TEST(TaskRuntime, AThrowingTaskLeavesTheWorkersServing) {
  TaskRuntime& runtime = TaskRuntime::global();
  // More failures than workers, so every worker has met one.
  for (int i = 0; i < 2 * cores(); ++i) runtime.spawn([] { throw std::runtime_error("task failed"); });
  runtime.spawn_blocking([] { throw 42; }, [] { throw std::logic_error("continuation failed"); });
  auto task = std::make_shared<std::promise<void>>();
  auto blocking = std::make_shared<std::promise<void>>();
  auto task_done = task->get_future(), blocking_done = blocking->get_future();
  runtime.spawn([task] { task->set_value(); });
  runtime.spawn_blocking([blocking] { blocking->set_value(); });
  EXPECT_EQ(task_done.wait_for(kHung), std::future_status::ready);
  EXPECT_EQ(blocking_done.wait_for(kHung), std::future_status::ready);
}

}  // namespace
