#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "shell/window.h"

namespace zorvi {

// The decision from the window's label and its current address (or the
// error of reading it).
bool is_trusted_caller_at(std::string_view label, const std::expected<std::string, std::string>& current_url);

// The main window showing an https page of the panel host, right now. Inline,
// so the kit itself never calls into the shell's window half: only the
// features that hold windows do.
inline bool is_trusted_caller(const shell::WebviewWindow& window) {
  return is_trusted_caller_at(window.label(), window.current_url());
}

}  // namespace zorvi
