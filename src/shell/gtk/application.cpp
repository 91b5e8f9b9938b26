#include "shell/application.h"

#include <sys/random.h>

#include <cstdio>
#include <thread>

#include "shell/gtk/internal.h"
#include "shell/handoff_marks.h"

namespace shell {

namespace {

std::thread::id g_main_thread;
Application* g_current = nullptr;

std::string random_key() {
  unsigned char bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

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

void on_activate(GtkApplication*, gpointer data) {
  auto* impl = static_cast<Application::Impl*>(data);
  if (!impl->setup) return;
  auto setup = std::move(impl->setup);
  impl->setup = nullptr;
  auto result = setup(*impl->app);
  if (!result) {
    impl->setup_error = result.error();
    g_application_quit(G_APPLICATION(impl->gtk_app));
  }
}

GdkPixbuf* icon_pixbuf(const Icon& icon) {
  if (icon.width == 0 || icon.rgba.size() != size_t(icon.width) * icon.height * 4) return nullptr;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                int(icon.height), int(icon.width) * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

bool on_main_thread() { return std::this_thread::get_id() == g_main_thread; }

std::string to_json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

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

std::expected<std::unique_ptr<Application>, std::string> Application::build(AppContext context,
                                                                           CommandHandler handler,
                                                                           SetupFn setup) {
  g_main_thread = std::this_thread::get_id();
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("failed to initialize gtk: cannot open display");
  std::unique_ptr<Application> app(new Application(std::move(context), handler, std::move(setup)));
  Impl& impl = *app->impl_;

  // Without an application id every start is an instance of its own; with
  // one, GLib hands a later start over to the running instance.
  const char* app_id = app->context_.gtk_app_id ? app->context_.identifier.c_str() : nullptr;
  impl.gtk_app = gtk_application_new(app_id, app_id ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE);
  g_signal_connect(impl.gtk_app, "activate", G_CALLBACK(on_activate), &impl);

  impl.bridge_key = random_key();
  impl.page_api.reserve(4096);
  // Pages get the shell's global object only when the application asks for it.
  if (app->context_.global_api) {
    for (const auto& script : app->context_.page_api_scripts) {
      std::string text = script;
      const std::string marker = "__ZORVI_BRIDGE_KEY__";
      if (auto at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), "\"" + impl.bridge_key + "\"");
      impl.page_api += text;
      impl.page_api += '\n';
    }
  }

  // Cookies and site data persist between runs, per application identifier.
  g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), app->context_.identifier.c_str(), nullptr);
  g_autofree char* cache_dir = g_build_filename(g_get_user_cache_dir(), app->context_.identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  impl.web_context = webkit_web_context_new_with_website_data_manager(data);
  g_autofree char* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_object_unref(data);
  register_local_scheme(impl.web_context, app->context_);

  if (GdkPixbuf* icon = icon_pixbuf(app->context_.default_icon)) {
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  g_current = app.get();
  return app;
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

void Application::Impl::deliver_to_page(WindowImpl& w, const std::string& event, const Json& payload) {
  if (!w.webview) return;
  for (const auto& l : w.listeners) {
    if (l.event != event) continue;
    Json e = {{"event", event}, {"id", l.event_id}, {"payload", payload}};
    std::string script = "window.__ZORVI_SHELL_INTERNALS__&&window.__ZORVI_SHELL_INTERNALS__.runCallback(" +
                         std::to_string(l.handler) + "," + to_json_text(e) + ")";
    webkit_web_view_evaluate_javascript(w.webview, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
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
    for (const auto& w : app.windows()) {
      if (target && w->label() != *target) continue;
      if (WindowImpl* impl = w->impl()) app.impl().deliver_to_page(*impl, event, payload);
    }
  });
}

void Application::emit(const std::string& event, const Json& payload) { emit_impl(*this, std::nullopt, event, payload); }

void Application::emit_to(const std::string& target, const std::string& event, const Json& payload) {
  emit_impl(*this, target, event, payload);
}

}  // namespace shell
