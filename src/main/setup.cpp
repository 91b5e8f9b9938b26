#include "main/setup.h"

#include <cstdio>
#include <cstdlib>

#include "embedded.h"
#include "main/download_slot.h"
#include "main/fatal.h"
#include "main/locale.h"
#include "main/preamble.h"

namespace zorvi {

std::string main_page_script(const std::string& start_url, const std::string& boot_lang) {
  return main_window_preamble(start_url, boot_lang) + std::string(embedded::kScript_desktop_bridge);
}

namespace {

// The webview policies of the main window (media, permissions) plug in here.
void apply_main_webview_policies(shell::WebviewWindow&, const std::string& /*start_url*/) {}

}  // namespace

std::expected<void, std::string> setup_app(shell::Application& app, SetupCapture capture) {
  app.manage(std::make_shared<UpdateSlot>());
  app.manage(std::make_shared<CatalogueSlot>());

  const std::string& start_url = *capture.start_url;
  std::string first_address = start_url;

  shell::StartAddress address = shell::LocalAsset{"index.html"};
  if (first_address.size() >= 4 && first_address.compare(0, 4, "http") == 0) {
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
  return {};
}

}  // namespace zorvi
