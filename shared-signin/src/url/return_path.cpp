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
  // The leading run becomes one "/". Browsers read a backslash as a slash
  // and drop tab, CR and LF wherever they occur, so all of them belong to
  // the run: "/\host" or "/<TAB>/host" would otherwise reach the browser as
  // "//host", another site.
  const auto run = path.find_first_not_of("/\\\t\r\n");
  path.replace(0, run == std::string::npos ? path.size() : run, "/");
  return path;
}

}  // namespace shared_signin
