/*
 * Joins the API base, the handoff path and two percent-encoded values, so that neither value can
 * add a query parameter.
 */
#include "shared_signin/handoff.h"

#include "shared_signin/service.h"

namespace shared_signin {

std::string handoff_url(std::string_view api_base, std::string_view ticket, std::string_view next) {
  std::string url(api_base);
  url += kHandoffPath;
  url += "?ticket=";
  url += percent_encode_component(ticket);
  url += "&next=";
  url += percent_encode_component(next);
  return url;
}

}  // namespace shared_signin
