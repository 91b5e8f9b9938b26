#pragma once
// A labelled top-level window holding one webview. The handle may be used from
// any thread: operations are posted to the main thread and answer whether the
// request could be delivered (an error text when the window is gone).
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/json.h"
#include "shell/url.h"

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

using Done = std::expected<void, std::string>;

struct Size {
  double width = 0, height = 0;
};

// Where a window starts: an external address, or a path of the embedded assets.
struct LocalAsset {
  std::string path;  // e.g. "index.html"
};
using StartAddress = std::variant<Url, LocalAsset>;

struct WindowBuilder {
  std::string label;
  StartAddress address = LocalAsset{"index.html"};
  std::string title;
  Size inner_size{800, 600};
  std::optional<Size> min_inner_size;
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  // Program scripts, run in the top frame only at document start, after the
  // shell's own page API script.
  std::vector<std::string> init_scripts;
};

class WindowImpl;

class WebviewWindow : public std::enable_shared_from_this<WebviewWindow> {
 public:
  explicit WebviewWindow(std::string label);
  ~WebviewWindow();
  const std::string& label() const { return label_; }

  Done show();
  Done close();
  Done set_focus();
  Done maximize();
  Done unmaximize();
  Done set_fullscreen(bool on);
  Done set_decorations(bool on);
  Done set_size(Size logical);
  Done center();
  Done navigate(const Url& url);
  // Clears cookies, caches and site data of this webview's data store;
  // `then` runs on the main thread once the data is gone.
  Done clear_browsing_data(std::function<void()> then = {});

  // The page address the webview shows now. Waits for the main thread
  // (runs inline when called on it).
  std::expected<std::string, std::string> current_url() const;

  // Runs `fn` with the native view on the main thread. False when the window is gone.
  bool with_webview(std::function<void(WebKitWebView*)> fn);
  // Calls `fn` on the main thread whenever the window gains focus.
  bool on_focus_in(std::function<void()> fn);

  bool alive() const;
  WindowImpl* impl() const { return impl_.get(); }  // main thread only

 private:
  friend class WindowImpl;
  std::string label_;
  std::unique_ptr<WindowImpl> impl_;
};

}  // namespace shell
