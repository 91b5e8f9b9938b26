#pragma once
// The shell's path helpers ("plugin:path|CMD").
#include <expected>
#include <string>

#include "shell/invocation.h"

namespace shell {

std::expected<Json, std::string> path_command(const Invocation& inv, const std::string& cmd);

}  // namespace shell
