// The start address choice: a command line only ever replaces the panel page
// with an https address on the panel's host.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "main/start_url.h"
#include "shell/url.h"

namespace {
constexpr std::string_view kPanel = "https://app.zorvi.ir/app/wendle?standalone=1&sv=1.1.0.15";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // NUL-separated arguments, as a process receives them; the first is the name.
  std::vector<std::string> args{"zorvi-wendle"};
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    size_t nul = rest.find('\0');
    args.emplace_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  std::string chosen = zorvi::choose_start_url(args, kPanel);
  if (chosen == kPanel) return 0;
  // The link as the URL parser reads it: blanks around it and tabs and line
  // breaks in it are gone, nothing else changes.
  FUZZ_CHECK(args.size() > 1 && chosen == shell::Url::clean_input(args[1]),
             "an address that is neither the panel nor the link");
  auto url = shell::Url::parse(chosen);
  FUZZ_CHECK(url && url->scheme() == "https", "a start address that is not https");
  FUZZ_CHECK(url->host() == std::optional<std::string>("app.zorvi.ir"), "a start address on another host");
  return 0;
}
