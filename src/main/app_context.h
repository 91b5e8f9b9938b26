#pragma once
#include <expected>
#include <string>

#include "shell/config.h"

namespace zorvi {

// Semantic Versioning 2.0.0: MAJOR.MINOR.PATCH[-PRE][+BUILD].
std::expected<shell::SemVer, std::string> parse_semver(std::string_view text);

// The whole compiled-in configuration the shell is built from. Throws when a
// constant of the build is broken (a version or pattern that does not parse).
void generate_app_context(shell::AppContext& context, shell::Assets assets);

// The embedded asset table of this build.
shell::Assets embedded_assets();

}  // namespace zorvi
