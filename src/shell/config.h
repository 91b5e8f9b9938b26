#pragma once
// What the program hands the shell: identity, assets, icon and access control.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/acl.h"

namespace shell {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;  // the package name in identifier form
};

// Embedded files: path ("/index.html") -> brotli-compressed bytes.
struct Assets {
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::vector<std::string> csp_hashes;
};

struct Icon {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

struct AppContext {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  bool global_api = true;
  bool gtk_app_id = false;
  PackageInfo package;
  Assets assets;
  Icon default_icon;
  std::vector<std::string> page_api_scripts;  // the shell's own page API script
  AccessControl acl;
};

}  // namespace shell
