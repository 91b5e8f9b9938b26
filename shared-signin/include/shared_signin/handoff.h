#pragma once
// Percent-encoding, the return-path cleaner and the
// hand-off address that the start-up step opens instead of the start address.
#include <string>
#include <string_view>

namespace shared_signin {

// Byte by byte: A-Z a-z 0-9 - . _ ~ stay; every other byte becomes %XX (upper-case hex).
std::string percent_encode_component(std::string_view text);

// The same-site path the hand-off may send the user back to: white space
// trimmed, everything up to the first "://" dropped, the path from the first
// "/" (or "/" + the rest from the first "?" or "#"), the leading run of
// slashes, backslashes, tabs, CRs and LFs collapsed to one "/". Never empty,
// never starts with anything a browser reads as "//".
std::string return_path(std::string_view address);

// api_base + "/api/sso/session?ticket=" + enc(ticket) + "&next=" + enc(next).
std::string handoff_url(std::string_view api_base, std::string_view ticket, std::string_view next);

}  // namespace shared_signin
