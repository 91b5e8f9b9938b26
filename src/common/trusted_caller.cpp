#include "common/trusted_caller.h"

#include "common/panel.h"

namespace zorvi {

bool is_trusted_caller_at(std::string_view label, const std::expected<std::string, std::string>& current_url) {
  auto panel = shell::Url::parse(PANEL_URL());
  if (!panel || !current_url) return false;
  auto current = shell::Url::parse(*current_url);
  if (!current) return false;
  if (current->scheme() != "https") return false;
  if (current->host() != panel->host()) return false;
  return label == "main";
}

}  // namespace zorvi
