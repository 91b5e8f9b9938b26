#pragma once
// The page script of the program's windows, as compiled in.
#include <string>

namespace zorvi {

// scripts/desktop_bridge.js with the build's platform domain written in.
const std::string& DESKTOP_BRIDGE_SCRIPT();

}  // namespace zorvi
