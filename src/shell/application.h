#pragma once
// The application: GTK start-up, the window registry, managed state, events,
// main-thread posting and the run loop. Only start-up, windows and delivery to
// pages need GTK; the rest builds and works without a display.
#include <chrono>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "shell/config.h"
#include "shell/invocation.h"
#include "shell/json.h"
#include "shell/runtime.h"
#include "shell/window.h"

namespace shell {

class Application;
using SetupFn = std::function<std::expected<void, std::string>(Application&)>;
using EventHandler = std::function<void(const Json& payload)>;

// True on the thread that runs (or will run) the GTK main loop.
bool on_main_thread();

class Application {
 public:
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Initialises GTK (fails without a display) and registers the local scheme.
  static std::expected<std::unique_ptr<Application>, std::string> build(AppContext context,
                                                                        CommandHandler handler,
                                                                        SetupFn setup);
  // An application without a display: managed state, events and the runtime
  // work, windows cannot be created. For tools and tests of command logic.
  static std::unique_ptr<Application> headless(AppContext context, CommandHandler handler = nullptr);

  // Runs setup, then the event loop until the last window closes or an exit is
  // requested; yields the exit code. A setup failure is returned as an error.
  std::expected<int, std::string> run();
  // Ends the event loop with `code`; safe from any thread.
  void request_exit(int code);

  // Runs `fn` on the main thread, later.
  static void post(std::function<void()> fn);
  // Runs `fn` on the main thread once `delay` has passed, unless this
  // application has ended by then; safe from any thread.
  void post_after(std::chrono::milliseconds delay, std::function<void()> fn);
  // Runs `fn` on the main thread and waits for its result; runs it inline when
  // already there.
  template <class F>
  static auto post_and_wait(F fn) -> decltype(fn()) {
    if (on_main_thread()) return fn();
    using R = decltype(fn());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto result = task->get_future();
    post([task] { (*task)(); });
    return result.get();
  }

  const AppContext& context() const { return context_; }
  TaskRuntime& runtime() { return TaskRuntime::global(); }

  // Windows (main thread or any: the registry is locked).
  std::expected<WindowPtr, std::string> create_window(WindowBuilder builder);
  WindowPtr get_window(const std::string& label) const;
  std::vector<WindowPtr> windows() const;

  // Managed state, one value per type; false when the type already has one.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    return state_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // Events: to every page listening and every native listener.
  void emit(const std::string& event, const Json& payload);
  // Only to the pages of the window labelled `target` (native listeners too).
  void emit_to(const std::string& target, const std::string& event, const Json& payload);
  int listen(const std::string& event, EventHandler handler);
  void unlisten(int id);

  // Internal: the bridge and window code reach the application through this.
  struct Impl;
  Impl& impl() { return *impl_; }
  static Application* current();

 private:
  Application(AppContext context, CommandHandler handler, SetupFn setup);
  AppContext context_;
  std::unique_ptr<Impl> impl_;
  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
};

}  // namespace shell
