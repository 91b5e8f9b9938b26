// The application's display-free half: managed state, the window registry,
// events, main-thread posting and the run loop. The GTK half builds the
// toolkit side and delivers events to pages.
#include "shell/application.h"

#include <gio/gio.h>

#include <algorithm>
#include <thread>

#include "shell/application_impl.h"
#include "shell/handoff_marks.h"

namespace shell {

namespace {

std::thread::id g_main_thread;
Application* g_current = nullptr;

gboolean run_posted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  SHELL_HANDOFF_RECEIVE(fn);
  try {
    (*fn)();
  } catch (...) {
  }
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
  SHELL_HANDOFF_RECEIVE(data);
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void detail::claim_main_thread() { g_main_thread = std::this_thread::get_id(); }

void detail::set_current(Application* app) { g_current = app; }

bool on_main_thread() { return std::this_thread::get_id() == g_main_thread; }

Application* Application::current() { return g_current; }

Application::Application(AppContext context, CommandHandler handler, SetupFn setup)
    : context_(std::move(context)), impl_(std::make_unique<Impl>()) {
  impl_->app = this;
  impl_->handler = handler;
  impl_->setup = std::move(setup);
}

Application::~Application() {
  if (g_current == this) g_current = nullptr;
  {
    std::lock_guard lock(impl_->timeouts_mutex);
    for (GSource* source : impl_->timeouts) {
      g_source_destroy(source);
      g_source_unref(source);
    }
    impl_->timeouts.clear();
  }
  if (impl_->gtk_app) g_object_unref(impl_->gtk_app);
}

std::unique_ptr<Application> Application::headless(AppContext context, CommandHandler handler) {
  std::unique_ptr<Application> app(new Application(std::move(context), handler, nullptr));
  return app;
}

std::expected<int, std::string> Application::run() {
  if (!impl_->gtk_app) return std::unexpected("the application has no display");
  int status = g_application_run(G_APPLICATION(impl_->gtk_app), 0, nullptr);
  if (impl_->setup_error) return std::unexpected(*impl_->setup_error);
  return impl_->exit_requested ? impl_->exit_code.load() : status;
}

void Application::request_exit(int code) {
  impl_->exit_code = code;
  impl_->exit_requested = true;
  GtkApplication* gtk_app = impl_->gtk_app;
  if (!gtk_app) return;
  post([gtk_app] { g_application_quit(G_APPLICATION(gtk_app)); });
}

void Application::post(std::function<void()> fn) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  auto* posted = new std::function<void()>(std::move(fn));
  SHELL_HANDOFF_SEND(posted);
  g_source_set_callback(source, run_posted, posted, delete_posted);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

namespace {

struct Timeout {
  Application::Impl* impl;
  GSource* source;
  std::function<void()> fn;
};

gboolean run_timeout(gpointer data) {
  auto* timeout = static_cast<Timeout*>(data);
  {
    // Once fired, the source is no longer the application's to destroy.
    std::lock_guard lock(timeout->impl->timeouts_mutex);
    if (timeout->impl->timeouts.erase(timeout->source)) g_source_unref(timeout->source);
  }
  try {
    timeout->fn();
  } catch (...) {
  }
  return G_SOURCE_REMOVE;
}

void delete_timeout(gpointer data) { delete static_cast<Timeout*>(data); }

}  // namespace

void Application::post_after(std::chrono::milliseconds delay, std::function<void()> fn) {
  GSource* source = g_timeout_source_new(guint(std::max<std::chrono::milliseconds::rep>(0, delay.count())));
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_timeout, new Timeout{impl_.get(), source, std::move(fn)}, delete_timeout);
  std::lock_guard lock(impl_->timeouts_mutex);
  impl_->timeouts.insert(source);  // keeps the attach's reference
  g_source_attach(source, nullptr);
}

WindowPtr Application::get_window(const std::string& label) const {
  std::lock_guard lock(impl_->windows_mutex);
  auto it = impl_->windows.find(label);
  return it == impl_->windows.end() ? nullptr : it->second;
}

std::vector<WindowPtr> Application::windows() const {
  std::lock_guard lock(impl_->windows_mutex);
  std::vector<WindowPtr> all;
  for (auto& [label, w] : impl_->windows) all.push_back(w);
  return all;
}

void Application::Impl::forget_window(const std::string& label) {
  std::lock_guard lock(windows_mutex);
  windows.erase(label);
}

int Application::listen(const std::string& event, EventHandler handler) {
  int id = impl_->next_event_id++;
  std::lock_guard lock(impl_->listeners_mutex);
  impl_->native_listeners.emplace(id, std::make_pair(event, std::move(handler)));
  return id;
}

void Application::unlisten(int id) {
  std::lock_guard lock(impl_->listeners_mutex);
  impl_->native_listeners.erase(id);
}

static void emit_impl(Application& app, const std::optional<std::string>& target, const std::string& event,
                      const Json& payload) {
  std::vector<EventHandler> natives;
  {
    std::lock_guard lock(app.impl().listeners_mutex);
    for (auto& [id, entry] : app.impl().native_listeners)
      if (entry.first == event) natives.push_back(entry.second);
  }
  for (auto& fn : natives) fn(payload);
  std::weak_ptr<int> alive = app.impl().lifetime;
  Application::post([&app, alive, target, event, payload] {
    if (alive.expired()) return;  // the application has ended
    auto deliver = app.impl().deliver_to_page;
    for (const auto& w : app.windows()) {
      if (target && w->label() != *target) continue;
      if (WindowImpl* impl = w->impl(); impl && deliver) deliver(*impl, event, payload);
    }
  });
}

void Application::emit(const std::string& event, const Json& payload) { emit_impl(*this, std::nullopt, event, payload); }

void Application::emit_to(const std::string& target, const std::string& event, const Json& payload) {
  emit_impl(*this, target, event, payload);
}

}  // namespace shell
