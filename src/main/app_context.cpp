#include "main/app_context.h"

#include <charconv>
#include <stdexcept>

#include "common/panel.h"
#include "embedded.h"
#include "main/capabilities.h"
#include "main/permissions.h"

namespace zorvi {

namespace {

bool parse_number(std::string_view part, std::uint64_t& out) {
  if (part.empty() || (part.size() > 1 && part[0] == '0')) return false;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
  return ec == std::errc() && end == part.data() + part.size();
}

bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return false;
    for (char c : id)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::expected<shell::SemVer, std::string> parse_semver(std::string_view text) {
  shell::SemVer v;
  std::string_view core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build)) return std::unexpected("invalid build metadata");
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre)) return std::unexpected("invalid pre-release");
    core = core.substr(0, dash);
  }
  auto d1 = core.find('.');
  auto d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::unexpected("expected MAJOR.MINOR.PATCH");
  if (!parse_number(core.substr(0, d1), v.major) || !parse_number(core.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_number(core.substr(d2 + 1), v.patch))
    return std::unexpected("invalid version number");
  return v;
}

shell::Assets embedded_assets() {
  shell::Assets assets;
  assets.files["/index.html"] =
      std::vector<std::uint8_t>(embedded::kIndexHtmlBr_data, embedded::kIndexHtmlBr_data + embedded::kIndexHtmlBr_size);
  return assets;
}

void generate_app_context(shell::AppContext& context, shell::Assets assets) {
  context.identifier = kIdentifier;
  context.product_name = kProductName;
  context.version = kVersion;
  context.frontend_dist = "../dist-stub";
  context.bundle_icons = {"desktop-icons/32x32.png", "desktop-icons/128x128.png", "desktop-icons/128x128@2x.png",
                          "desktop-icons/icon.png", "desktop-icons/icon.ico"};
  context.global_api = true;
  context.gtk_app_id = false;

  auto version = parse_semver(kVersion);
  if (!version) throw std::runtime_error("version: " + version.error());
  context.package = {kProductName, *version, "Zorvi", "Zorvi desktop standalone \u2014 wendle", "zorvi_wendle"};

  context.assets = std::move(assets);
  context.default_icon.width = embedded::kDefaultIcon_width;
  context.default_icon.height = embedded::kDefaultIcon_height;
  context.default_icon.rgba.assign(embedded::kDefaultIcon_data, embedded::kDefaultIcon_data + embedded::kDefaultIcon_size);
  context.page_api_scripts = {std::string(embedded::kShellApiScript)};

  auto acl = resolve_capability(embedded::kCapabilityJson, permission_manifests());
  if (!acl) throw std::runtime_error("capability: " + acl.error());
  context.acl = std::move(*acl);
}

}  // namespace zorvi
