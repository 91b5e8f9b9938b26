#include "main/setup.h"

#include <cstdio>
#include <cstdlib>

#include <glib.h>

#include "common/download_slot.h"
#include "main/fatal.h"
#include "main/locale.h"
#include "main/webview_policy.h"
#include "shared_signin/context.h"
#include "shared_signin/store.h"
#include "signin/handoff.h"
#include "signin/watch.h"
#include "window/bridge_script.h"
#include "window/preamble.h"

namespace zorvi {

std::string main_page_script(const std::string& start_url, const std::string& boot_lang) {
  return main_window_preamble(start_url, boot_lang) + DESKTOP_BRIDGE_SCRIPT();
}

namespace {

// "http" in any letter case: a deep link typed as "HTTPS://..." is a web
// address like any other.
bool begins_with_http(std::string_view text) {
  return text.size() >= 4 && g_ascii_strncasecmp(text.data(), "http", 4) == 0;
}

// Only the main webview gets these; windows that pages open keep WebKit's
// defaults. A window that is already gone simply gets nothing.
void apply_main_webview_policies(shell::WebviewWindow& window, const std::string& start_url) {
  (void)window.with_webview(enable_webview_media);
  (void)window.with_webview([host = start_host_of(start_url)](WebKitWebView* view) {
    install_permission_policy(view, host);
  });
}

}  // namespace

std::expected<void, std::string> setup_app(shell::Application& app, SetupCapture capture) {
  app.manage(std::make_shared<UpdateSlot>());
  app.manage(std::make_shared<CatalogueSlot>());

  const std::string& start_url = *capture.start_url;
  std::string first_address;
  if (shared_signin::shared_signin_enabled()) {
    first_address = start_handoff(start_url);
  } else {
    shared_signin::signin_log("start: off");
    first_address = start_url;
  }

  shell::StartAddress address = shell::LocalAsset{"index.html"};
  if (begins_with_http(first_address)) {
    auto url = shell::Url::parse(first_address);
    if (!url) fatal("invalid start address");
    address = *url;
  }

  shell::WindowBuilder builder;
  builder.label = "main";
  builder.address = std::move(address);
  builder.title = std::move(capture.display_name);
  builder.inner_size = {1280, 800};
  builder.min_inner_size = shell::Size{480, 360};
  builder.maximized = true;
  builder.visible = true;
  builder.init_scripts = {main_page_script(start_url, boot_lang())};
  auto window = app.create_window(std::move(builder));
  if (!window) return std::unexpected(window.error());

  apply_main_webview_policies(**window, start_url);
  if (shared_signin::shared_signin_enabled()) start_signout_watch(**window, start_url);
  return {};
}

}  // namespace zorvi
