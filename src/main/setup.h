#pragma once
#include <expected>
#include <string>

#include "shell/application.h"

namespace zorvi {

// What start-up hands the setup step.
struct SetupCapture {
  std::string display_name;
  const std::string* start_url;  // lives for the whole process
};

// Runs once, before the event loop: download slots, the first address, the
// page script and the main window.
std::expected<void, std::string> setup_app(shell::Application& app, SetupCapture capture);

// The main window's page script: the start-up globals, then the desktop bridge.
std::string main_page_script(const std::string& start_url, const std::string& boot_lang);

}  // namespace zorvi
