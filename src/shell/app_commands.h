#pragma once
// The application's own facts ("plugin:app|CMD"): name, version, identifier.
#include <expected>
#include <string>

#include "shell/application.h"

namespace shell {

std::expected<Json, std::string> app_command(const Application& app, const std::string& cmd);

}  // namespace shell
