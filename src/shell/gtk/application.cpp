// The application's GTK half: toolkit start-up, the web context and the
// delivery of events to pages.
#include "shell/application.h"

#include <sys/random.h>

#include <cstdio>

#include "shell/gtk/internal.h"

namespace shell {

namespace {

// Turns 32 random bytes into 64 lowercase hex digits, high half first: byte 0xAF becomes "af". The
// result has no character that needs escaping, so build() can put it between quotes in a script.
std::string random_key() {
  unsigned char bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    // getrandom may deliver fewer bytes than asked, or -1 when a signal interrupts it; only a
    // positive count moves `got` on, and the loop asks for the rest.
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

void on_activate(GtkApplication*, gpointer data) {
  auto* impl = static_cast<Application::Impl*>(data);
  if (!impl->setup) return;
  // Setup is taken out before it runs, so a repeated "activate" (with an application id, a later
  // start causes one) returns at the check above. The explicit null is needed because a moved-from
  // callable need not be empty.
  auto setup = std::move(impl->setup);
  impl->setup = nullptr;
  auto result = setup(*impl->app);
  if (!result) {
    impl->setup_error = result.error();
    g_application_quit(G_APPLICATION(impl->gtk_app));
  }
}

GdkPixbuf* icon_pixbuf(const Icon& icon) {
  // RGBA takes 4 bytes a pixel, so a 32x32 icon needs exactly 4096. Widening to size_t first keeps
  // the product from wrapping at 32 bits. On a mismatch the caller sets no icon.
  if (icon.width == 0 || icon.rgba.size() != size_t(icon.width) * icon.height * 4) return nullptr;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                int(icon.height), int(icon.width) * 4);
  // The pixbuf holds its own reference to the copied pixels, so dropping this one leaves them
  // alive as long as the pixbuf.
  g_bytes_unref(bytes);
  return pixbuf;
}

// Runs the page callbacks listening to `event` in the window's current page.
void deliver_page_event(WindowImpl& w, const std::string& event, const Json& payload) {
  // on_destroy sets the view to null, so an event that arrives after the window closed is dropped
  // here.
  if (!w.webview) return;
  for (const auto& l : w.listeners) {
    if (l.event != event) continue;
    Json e = {{"event", event}, {"id", l.event_id}, {"payload", payload}};
    std::string script = "window.__ZORVI_SHELL_INTERNALS__&&window.__ZORVI_SHELL_INTERNALS__.runCallback(" +
                         std::to_string(l.handler) + "," + to_json_text(e) + ")";
    // The script runs later in the page's process, so a callback that listens or unlistens cannot
    // change `listeners` during this loop. No completion callback is given: script errors and
    // results are dropped.
    webkit_web_view_evaluate_javascript(w.webview, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

}  // namespace

std::string to_json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::expected<std::unique_ptr<Application>, std::string> Application::build(AppContext context,
                                                                           CommandHandler handler,
                                                                           SetupFn setup) {
  detail::claim_main_thread();
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("failed to initialize gtk: cannot open display");
  std::unique_ptr<Application> app(new Application(std::move(context), handler, std::move(setup)));
  Impl& impl = *app->impl_;

  // Without an application id every start is an instance of its own; with
  // one, GLib hands a later start over to the running instance.
  const char* app_id = app->context_.gtk_app_id ? app->context_.identifier.c_str() : nullptr;
  impl.gtk_app = gtk_application_new(app_id, app_id ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE);
  // The signal keeps the address of the Impl, which stays the same when the owning unique_ptr is
  // moved to the caller.
  g_signal_connect(impl.gtk_app, "activate", G_CALLBACK(on_activate), &impl);

  // The key has to exist before the scripts below are filled in; handle_message later compares
  // messages with this same value.
  impl.bridge_key = random_key();
  impl.page_api.reserve(4096);
  // Pages get the shell's global object only when the application asks for it.
  if (app->context_.global_api) {
    for (const auto& script : app->context_.page_api_scripts) {
      std::string text = script;
      const std::string marker = "__ZORVI_BRIDGE_KEY__";
      // Only the first marker in a script is replaced, by the key as a quoted string literal; a
      // script without the marker is added unchanged.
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
  // WebKitGTK keeps cookies in memory only unless a storage file is named.
  g_autofree char* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_object_unref(data);
  register_local_scheme(impl.web_context, app->context_);

  if (GdkPixbuf* icon = icon_pixbuf(app->context_.default_icon)) {
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  impl.deliver_to_page = deliver_page_event;
  // Set last, so a start that fails at the display check above leaves no current application
  // behind.
  detail::set_current(app.get());
  return app;
}

}  // namespace shell
