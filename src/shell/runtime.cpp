#include "shell/runtime.h"

#include <glib.h>

#include <thread>

#include "shell/handoff_marks.h"

namespace shell {

namespace {

struct Job {
  std::function<void()> work;
  std::function<void()> then;
};

void run_guarded(std::function<void()>& fn) {
  // A task that throws must not take the whole process down with it.
  try {
    if (fn) fn();
  } catch (...) {
  }
}

}  // namespace

struct TaskRuntime::Pools {
  GThreadPool* workers = nullptr;
  GThreadPool* blocking = nullptr;
};

static void worker_func(gpointer data, gpointer) {
  auto* job = static_cast<Job*>(data);
  SHELL_HANDOFF_RECEIVE(job);
  run_guarded(job->work);
  delete job;
}

static void blocking_func(gpointer data, gpointer user) {
  auto* job = static_cast<Job*>(data);
  SHELL_HANDOFF_RECEIVE(job);
  run_guarded(job->work);
  if (job->then) {
    auto* runtime = static_cast<TaskRuntime*>(user);
    runtime->spawn(std::move(job->then));
  }
  delete job;
}

TaskRuntime::TaskRuntime() : pools_(std::make_unique<Pools>()) {
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  pools_->workers = g_thread_pool_new(worker_func, this, static_cast<gint>(cores), FALSE, nullptr);
  // Blocking work (keyring, lock waits, child processes) must never starve
  // the async workers, so this pool grows as needed.
  pools_->blocking = g_thread_pool_new(blocking_func, this, -1, FALSE, nullptr);
}

TaskRuntime::~TaskRuntime() {
  g_thread_pool_free(pools_->workers, FALSE, TRUE);
  g_thread_pool_free(pools_->blocking, FALSE, TRUE);
}

void TaskRuntime::spawn(std::function<void()> task) {
  auto* job = new Job{std::move(task), {}};
  SHELL_HANDOFF_SEND(job);
  g_thread_pool_push(pools_->workers, job, nullptr);
}

void TaskRuntime::spawn_blocking(std::function<void()> work, std::function<void()> then) {
  auto* job = new Job{std::move(work), std::move(then)};
  SHELL_HANDOFF_SEND(job);
  g_thread_pool_push(pools_->blocking, job, nullptr);
}

TaskRuntime& TaskRuntime::global() {
  // Never destroyed: detached tasks may still run while the process exits.
  static TaskRuntime* runtime = new TaskRuntime();
  return *runtime;
}

}  // namespace shell
