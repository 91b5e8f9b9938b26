#pragma once
// The build's panel address and the texts derived from it.
#include <string>

#include "build_config.h"

namespace zorvi {

// https://<application host>/app/wendle?standalone=1&sv=1.1.0.15
const std::string& PANEL_URL();

// The sign-in service base: https://<application host>.
std::string signin_service_base();

// The identity of this program.
inline constexpr const char* kIdentifier = "io.zorvi.desktop.wendle";
inline constexpr const char* kProductName = "Zorvi-wendle";
inline constexpr const char* kVersion = "1.1.0";

}  // namespace zorvi
