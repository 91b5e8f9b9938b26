#include "main/start_url.h"

#include <glib.h>

#include "shell/url.h"

namespace zorvi {

std::string choose_start_url(const std::vector<std::string>& args, std::string_view panel_url) {
  if (args.size() < 2) return std::string(panel_url);
  const std::string& link = args[1];
  // The address is written into the page as text: bytes that are not UTF-8
  // cannot be a deep link.
  if (!g_utf8_validate(link.data(), static_cast<gssize>(link.size()), nullptr)) return std::string(panel_url);
  // The webview gets the text the host check was made on: the blanks and line
  // breaks that the parser skips (a launcher or a pasted link adds them) would
  // make the webview fail to load the address.
  std::string cleaned = shell::Url::clean_input(link);
  auto parsed = shell::Url::parse(cleaned);
  auto panel = shell::Url::parse(panel_url);
  // Only a deep link into the panel's own host may replace the panel page;
  // port, path, query and the rest are the link's own business.
  if (parsed && panel && parsed->scheme() == "https" && parsed->host() && !parsed->host()->empty() &&
      parsed->host() == panel->host())
    return cleaned;
  return std::string(panel_url);
}

}  // namespace zorvi
