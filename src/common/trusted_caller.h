#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "shell/window.h"

namespace zorvi {

// The main window showing an https page of the panel host, right now.
bool is_trusted_caller(const shell::WebviewWindow& window);

// The same decision from the window's label and its current address (or the
// error of reading it).
bool is_trusted_caller_at(std::string_view label, const std::expected<std::string, std::string>& current_url);

}  // namespace zorvi
