#include "window/bridge_script.h"

#include <string_view>

#include "build_config.h"
#include "embedded.h"
#include "shell/json.h"

namespace zorvi {

namespace {

// The script's placeholder, quotes included, so the unfilled text still parses.
constexpr std::string_view kDomainMarker = "\"@ZORVI_DOMAIN@\"";

std::string with_domain(std::string_view script) {
  std::string out(script);
  const std::string domain = shell::Json(build::kDomain).dump();
  for (size_t at = out.find(kDomainMarker); at != std::string::npos; at = out.find(kDomainMarker, at + domain.size()))
    out.replace(at, kDomainMarker.size(), domain);
  return out;
}

}  // namespace

const std::string& DESKTOP_BRIDGE_SCRIPT() {
  static const std::string script = with_domain(embedded::kScript_desktop_bridge);
  return script;
}

}  // namespace zorvi
