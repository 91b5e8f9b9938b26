#pragma once
// Files compiled into the program at build time.
#include <string_view>

namespace embedded {
extern const unsigned char kIndexHtmlBr_data[];
extern const unsigned long kIndexHtmlBr_size;
extern const unsigned char kDefaultIcon_data[];
extern const unsigned long kDefaultIcon_size;
extern const unsigned kDefaultIcon_width;
extern const unsigned kDefaultIcon_height;
extern const std::string_view kShellApiScript;
extern const std::string_view kCapabilityJson;
extern const std::string_view kScript_desktop_bridge;
}  // namespace embedded
