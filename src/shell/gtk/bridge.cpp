// The command bridge: checks each page message (key, shape, access) and routes
// it to the shell's command sets or the program's handler.
#include <cstring>

#include "shell/gtk/internal.h"
#include "shell/gtk/webkit_compat.h"
#include "shell/bridge_message.h"

namespace shell {

namespace {

// The reply handle and the JavaScript context it answers in. Both are WebKit
// objects of the main thread, so they are released there too.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c) : reply(webkit_script_message_reply_ref(r)),
                                                              context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    auto* r = reply;
    auto* c = context;
    auto release = [r, c] {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    };
    if (on_main_thread())
      release();
    else
      Application::post(release);
  }
  void send(const std::string& envelope) {
    JSCValue* value = jsc_value_new_string(context, envelope.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

std::string envelope(const Answer& answer) {
  if (answer) return to_json_text(Json{{"ok", *answer}});
  return to_json_text(Json{{"err", answer.error()}});
}

Resolver make_resolver(std::shared_ptr<PendingReply> pending) {
  return Resolver([pending = std::move(pending)](Answer answer) {
    std::string text = envelope(answer);
    if (on_main_thread())
      pending->send(text);
    else
      Application::post([pending, text = std::move(text)] { pending->send(text); });
  });
}

PageOrigin page_origin(WebKitWebView* view, bool& known) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  known = uri != nullptr;
  if (!uri) return {};
  std::string_view text(uri);
  std::string local = std::string(kLocalScheme) + ":";
  if (text.starts_with(local)) return PageOrigin::local_page();
  auto url = Url::parse(text);
  known = url.has_value();
  return url ? PageOrigin::remote(*url) : PageOrigin{};
}

}  // namespace

namespace {

// Checks one message and routes it; every answer goes through `inv.resolver`,
// which the routing moves on with the invocation.
void handle_message(WindowImpl* w, JSCValue* value, Invocation& inv) {
  Application* app = inv.app;
  Resolver& resolver = inv.resolver;
  if (!app || !w->webview) {
    resolver.reject(kWindowClosed);
    return;
  }

  if (!jsc_value_is_string(value)) {
    resolver.reject("bridge: invalid message");
    return;
  }
  g_autofree char* raw = jsc_value_to_string(value);
  auto message = read_bridge_message(raw ? raw : "", app->impl().bridge_key);
  if (!message) {
    resolver.reject(message.error());
    return;
  }
  inv.command = std::move(message->command);
  inv.args = std::move(message->args);
  const std::string& command = inv.command;

  WindowPtr window = w->owner->shared_from_this();
  bool known = false;
  PageOrigin origin = page_origin(w->webview, known);
  if (!known || !app->context().acl.allows(command, window->label(), window->label(), origin)) {
    resolver.reject("Command " + command + " not allowed by ACL");
    return;
  }

  inv.window = std::move(window);
  if (command.starts_with("plugin:")) {
    auto bar = command.find('|');
    if (bar == std::string::npos) {
      inv.resolver.reject("Command " + command + " not found");
      return;
    }
    std::string plugin = command.substr(7, bar - 7), name = command.substr(bar + 1);
    route_plugin(std::move(inv), plugin, name);
    return;
  }
  // A handler that does not know the name leaves the invocation untouched.
  std::string name = command;
  bool known_command = app->impl().handler && app->impl().handler(std::move(inv));
  if (!known_command) inv.resolver.reject("Command " + name + " not found");
}

}  // namespace

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  // No exception may cross back into WebKit: whatever escapes the checks or a
  // command becomes this call's rejection.
  try {
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    Invocation inv{{}, Json::object(), nullptr, Application::current(), make_resolver(std::move(pending))};
    run_guarded(inv, [&] { handle_message(static_cast<WindowImpl*>(data), value, inv); });
  } catch (...) {
    // Only the reply record itself could not be made: there is nothing to answer through.
  }
  return webkit_compat::kReplyAnsweredLater;
}

}  // namespace shell
