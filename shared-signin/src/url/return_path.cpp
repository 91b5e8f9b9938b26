#include "shared_signin/handoff.h"
#include "shared_signin/text.h"

namespace shared_signin {

std::string return_path(std::string_view address) {
  std::string_view rest = trim_unicode_space(address);
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
  }
  std::string path;
  const auto cut = rest.find_first_of("/?#");
  if (cut == std::string_view::npos) {
    path = "/";
  } else if (rest[cut] == '/') {
    path = rest.substr(cut);
  } else {
    path = "/";
    path += rest.substr(cut);
  }
  std::size_t slashes = 0;
  while (slashes + 1 < path.size() && path[slashes] == '/' && path[slashes + 1] == '/') ++slashes;
  path.erase(0, slashes);
  return path;
}

}  // namespace shared_signin
