/*
 * Builds the native windows and carries out the operations other code asks of them. A new window
 * is assembled on the main thread, entered in the application's registry and only then given its
 * first page. Later operations go through one helper that runs them at once on the main thread or
 * posts them there, so success means accepted, not finished. Signal handlers share the WindowImpl
 * with these operations: they record state, drop a replaced page's listeners and, on destruction,
 * clear the pointers and the `open` flag that the helper tests.
 */
#include "shell/window.h"

#include "shell/gtk/internal.h"

namespace shell {

namespace {

std::string address_text(const StartAddress& address) {
  if (auto* url = std::get_if<Url>(&address)) return url->serialize();
  const auto& path = std::get<LocalAsset>(address).path;
  return std::string(kLocalScheme) + "://localhost/" + (path.starts_with('/') ? path.substr(1) : path);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* impl = static_cast<WindowImpl*>(data);
  WebviewWindow* owner = impl->owner;
  // Cleared first, so calls from other threads are refused from here on while the rest is taken
  // apart.
  impl->open = false;
  // The GTK and WebKit objects may outlive `impl` if something else holds a reference, so the
  // handlers carrying its address are removed before the pointers are cleared.
  if (impl->content) g_signal_handlers_disconnect_by_data(impl->content, impl);
  if (impl->webview) g_signal_handlers_disconnect_by_data(impl->webview, impl);
  if (impl->window) g_signal_handlers_disconnect_by_data(impl->window, impl);
  impl->window = nullptr;
  impl->webview = nullptr;
  impl->content = nullptr;
  impl->listeners.clear();
  impl->focus_hooks.clear();
  // The registry may hold the last reference to the window: copy the label.
  const std::string label = owner->label();
  // This has to stay last: removing the registry's entry can destroy the window and `impl` with
  // it.
  if (Application* app = Application::current()) app->impl().forget_window(label);
}

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<WindowImpl*>(data)->state = event->new_window_state;
  // FALSE lets the event go on to GTK's other handlers.
  return FALSE;
}

gboolean on_focus_in_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto hooks = static_cast<WindowImpl*>(data)->focus_hooks;  // a hook may add hooks
  for (auto& hook : hooks) hook();
  return FALSE;
}

// A load is committed when the new page replaces the old one. A load that fails before that leaves
// the old page showing, with its listeners intact.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Listeners belong to the page that registered them.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WindowImpl*>(data)->listeners.clear();
}

// Runs `op` on the main thread if the window is still there.
Done deliver(const WebviewWindow& w, std::function<void(WindowImpl&)> op) {
  if (!w.alive()) return std::unexpected(kWindowClosed);
  WindowImpl* impl = w.impl();
  // The shared pointer keeps the window object and its `impl` alive until a posted operation has
  // run, even if the caller lets go of it.
  auto self = const_cast<WebviewWindow&>(w).shared_from_this();
  auto run = [self, impl, op = std::move(op)] {
    // Checked again because the window can close between posting and running; the operation is
    // then skipped silently, although the caller was told it was accepted.
    if (impl->window) op(*impl);
  };
  if (on_main_thread())
    run();
  else
    Application::post(std::move(run));
  return {};
}

}  // namespace

WebviewWindow::WebviewWindow(std::string label) : label_(std::move(label)), impl_(std::make_unique<WindowImpl>()) {
  impl_->owner = this;
}

// Defined here because the unique_ptr can only delete WindowImpl where that type is complete.
WebviewWindow::~WebviewWindow() = default;

bool WebviewWindow::alive() const { return impl_->open; }

std::expected<WindowPtr, std::string> Application::create_window(WindowBuilder builder) {
  if (!impl_->gtk_app) return std::unexpected("the application has no display");
  // From another thread the call repeats itself on the main thread and blocks until the window
  // exists or the error is known.
  if (!on_main_thread())
    return post_and_wait([this, b = std::move(builder)]() mutable { return create_window(std::move(b)); });
  {
    std::lock_guard lock(impl_->windows_mutex);
    if (impl_->windows.contains(builder.label))
      return std::unexpected("a window with label `" + builder.label + "` already exists");
  }
  auto w = std::make_shared<WebviewWindow>(builder.label);
  WindowImpl& impl = *w->impl();

  impl.content = webkit_user_content_manager_new();
  auto add_script = [&](const std::string& source) {
    // Scripts go into the top frame only, so embedded frames do not receive the page API and its
    // key. They run before the page's own scripts.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(impl.content, script);
    webkit_user_script_unref(script);
  };
  // Added first, so the builder's scripts can already use the page API.
  add_script(impl_->page_api);
  for (const auto& s : builder.init_scripts) add_script(s);
  webkit_user_content_manager_register_script_message_handler_with_reply(impl.content, kMessageHandler, nullptr);
  // The part after "::" has to equal kMessageHandler; if the two differ, page messages do not
  // reach the bridge.
  g_signal_connect(impl.content, "script-message-with-reply-received::zorviShell", G_CALLBACK(on_bridge_message),
                   &impl);

  impl.webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl_->web_context,
                                              "user-content-manager", impl.content, nullptr));
  g_object_unref(impl.content);  // the view holds it
  g_signal_connect(impl.webview, "load-changed", G_CALLBACK(on_load_changed), &impl);

  GtkWidget* window = gtk_application_window_new(impl_->gtk_app);
  impl.window = GTK_WINDOW(window);
  impl.open = true;
  gtk_window_set_title(impl.window, builder.title.c_str());
  gtk_window_set_default_size(impl.window, int(builder.inner_size.width), int(builder.inner_size.height));
  impl.requested_size = builder.inner_size;
  if (builder.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = int(builder.min_inner_size->width);
    hints.min_height = int(builder.min_inner_size->height);
    gtk_window_set_geometry_hints(impl.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(impl.webview));
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &impl);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), &impl);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in_event), &impl);
  if (builder.maximized) gtk_window_maximize(impl.window);
  gtk_window_set_focus_on_map(impl.window, builder.focused);

  {
    std::lock_guard lock(impl_->windows_mutex);
    // The registry's reference keeps the window alive when the caller drops the returned pointer.
    // The entry is made before loading starts, so the window can be found by label once its page
    // runs.
    impl_->windows.emplace(builder.label, w);
  }
  webkit_web_view_load_uri(impl.webview, address_text(builder.address).c_str());
  gtk_widget_show_all(window);
  // show_all has already made the webview visible inside the window, so hiding just the window
  // means that a later show() needs to show only the window.
  if (!builder.visible) gtk_widget_hide(window);
  if (builder.focused && builder.visible) gtk_widget_grab_focus(GTK_WIDGET(impl.webview));
  return w;
}

Done WebviewWindow::show() {
  return deliver(*this, [](WindowImpl& w) { gtk_widget_show(GTK_WIDGET(w.window)); });
}

Done WebviewWindow::close() {
  // Acts like the user's close button: the window gets a close request first, and on_destroy runs
  // only if it is really destroyed.
  return deliver(*this, [](WindowImpl& w) { gtk_window_close(w.window); });
}

Done WebviewWindow::set_focus() {
  return deliver(*this, [](WindowImpl& w) {
    gtk_window_present(w.window);
    // Raising the window alone does not decide which widget gets the keys; this sends typing to
    // the page.
    gtk_widget_grab_focus(GTK_WIDGET(w.webview));
  });
}

Done WebviewWindow::maximize() {
  return deliver(*this, [](WindowImpl& w) { gtk_window_maximize(w.window); });
}

Done WebviewWindow::unmaximize() {
  return deliver(*this, [](WindowImpl& w) { gtk_window_unmaximize(w.window); });
}

Done WebviewWindow::set_fullscreen(bool on) {
  return deliver(*this, [on](WindowImpl& w) { on ? gtk_window_fullscreen(w.window) : gtk_window_unfullscreen(w.window); });
}

Done WebviewWindow::set_decorations(bool on) {
  return deliver(*this, [on](WindowImpl& w) { gtk_window_set_decorated(w.window, on); });
}

Done WebviewWindow::set_size(Size logical) {
  return deliver(*this, [logical](WindowImpl& w) {
    // Remembered because GTK applies the resize later; center() uses this value instead of the old
    // size.
    w.requested_size = logical;
    gtk_window_resize(w.window, int(logical.width), int(logical.height));
  });
}

Done WebviewWindow::center() {
  return deliver(*this, [](WindowImpl& w) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window));
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                     : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    // A resize asked for just before has not reached the window yet.
    if (w.requested_size) {
      width = int(w.requested_size->width);
      height = int(w.requested_size->height);
    }
    // In a work area of 1920x1040 at (0, 40), a window of 800x600 goes to (560, 260). A window
    // larger than the area would give a negative offset, so max() puts it at the area's top left
    // corner.
    gtk_window_move(w.window, area.x + std::max(0, (area.width - width) / 2),
                    area.y + std::max(0, (area.height - height) / 2));
  });
}

Done WebviewWindow::navigate(const Url& url) {
  return deliver(*this, [text = url.serialize()](WindowImpl& w) { webkit_web_view_load_uri(w.webview, text.c_str()); });
}

Done WebviewWindow::clear_browsing_data(std::function<void()> then) {
  return deliver(*this, [then = std::move(then)](WindowImpl& w) mutable {
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(w.webview);
    // Clearing finishes after this lambda has returned, so the callback moves to the heap, and the
    // unique_ptr below frees it after the call.
    auto* done = new std::function<void()>(std::move(then));
    // The data manager belongs to the web context that all windows share, so this clears their
    // data too; a time span of 0 means data of any age. The finish call ignores errors, so `then`
    // runs after a failed clearing as well.
    webkit_website_data_manager_clear(
        data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer user) {
          std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(user));
          webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
          if (*fn) (*fn)();
        },
        done);
  });
}

std::expected<std::string, std::string> WebviewWindow::current_url() const {
  auto self = const_cast<WebviewWindow*>(this)->shared_from_this();
  try {
    // The view's address may be read on the main thread only, so the caller waits for it; an
    // exception from that wait is reported as a closed window.
    return Application::post_and_wait([self]() -> std::expected<std::string, std::string> {
      WindowImpl* impl = self->impl();
      if (!impl->webview) return std::unexpected(kWindowClosed);
      const char* uri = webkit_web_view_get_uri(impl->webview);
      if (!uri) return std::unexpected("the webview has no address");
      return std::string(uri);
    });
  } catch (const std::exception&) {
    return std::unexpected(kWindowClosed);
  }
}

// True means that the window was open when asked. From another thread `fn` runs later, or not at
// all if the window closes first.
bool WebviewWindow::with_webview(std::function<void(WebKitWebView*)> fn) {
  return deliver(*this, [fn = std::move(fn)](WindowImpl& w) { fn(w.webview); }).has_value();
}

bool WebviewWindow::on_focus_in(std::function<void()> fn) {
  // Hooks run in the order they were added and stay until the window is destroyed.
  return deliver(*this, [fn = std::move(fn)](WindowImpl& w) { w.focus_hooks.push_back(fn); }).has_value();
}

}  // namespace shell
