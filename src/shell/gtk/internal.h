#pragma once
// Shell internals shared by the GTK sources; main thread only unless noted.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/application.h"
#include "shell/application_impl.h"

namespace shell {

struct PageListener {
  std::string event;
  int event_id;
  long long handler;  // the page's callback id
};

class WindowImpl {
 public:
  WebviewWindow* owner = nullptr;
  GtkWindow* window = nullptr;      // null once destroyed
  std::atomic<bool> open{false};     // readable from any thread
  WebKitWebView* webview = nullptr;
  WebKitUserContentManager* content = nullptr;
  GdkWindowState state = GdkWindowState(0);
  std::optional<Size> requested_size;
  std::vector<PageListener> listeners;  // events the current page listens to
  std::vector<std::function<void()>> focus_hooks;
};

inline constexpr const char* kLocalScheme = "zorvi";
inline constexpr const char* kMessageHandler = "zorviShell";
inline constexpr const char* kWindowClosed = "the window is closed";

// Serialises JSON the same way everywhere: invalid UTF-8 never throws.
std::string to_json_text(const Json& value);

// The bridge: one message from a page of `w`.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer window_impl);
// The shell's own command sets ("plugin:NAME|CMD").
void route_plugin(Invocation&& inv, const std::string& plugin, const std::string& command);
// The local scheme: serves the embedded assets.
void register_local_scheme(WebKitWebContext* context, const AppContext& app);

}  // namespace shell
