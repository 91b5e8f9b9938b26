#pragma once
// The application's inner state, shared by its display-free half and its GTK
// half. Nothing here needs GTK: the toolkit's objects are only held by pointer.
#include <glib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "shell/application.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _WebKitWebContext WebKitWebContext;

namespace shell {

struct Application::Impl {
  Application* app = nullptr;
  GtkApplication* gtk_app = nullptr;  // null in a headless application
  CommandHandler handler = nullptr;
  SetupFn setup;
  std::optional<std::string> setup_error;
  WebKitWebContext* web_context = nullptr;
  std::string bridge_key;
  std::string page_api;  // the page API script with the key filled in

  mutable std::mutex windows_mutex;
  std::map<std::string, WindowPtr> windows;

  // Held only by the application: work posted for it checks it is still there.
  std::shared_ptr<int> lifetime = std::make_shared<int>(0);

  // Timeouts that end with the application (post_after).
  std::mutex timeouts_mutex;
  std::set<GSource*> timeouts;

  std::atomic<bool> exit_requested{false};
  std::atomic<int> exit_code{0};

  std::mutex listeners_mutex;
  std::map<int, std::pair<std::string, EventHandler>> native_listeners;
  std::atomic<int> next_event_id{1};

  // Hands an event to the pages of one window; set by the GTK half, so a
  // headless application reaches its native listeners only.
  void (*deliver_to_page)(WindowImpl& w, const std::string& event, const Json& payload) = nullptr;

  void forget_window(const std::string& label);
};

namespace detail {
// The calling thread is the one that runs the main loop.
void claim_main_thread();
// The application the bridge and windows reach through Application::current().
void set_current(Application* app);
}  // namespace detail

}  // namespace shell
