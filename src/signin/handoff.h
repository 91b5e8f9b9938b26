#pragma once
// The start-up hand-off: a user already signed in through another program of
// the family arrives signed in. The stored session is renewed, the rotated
// record stored for every program of the user, and a one-time ticket turned
// into the hand-off address that the main window opens instead of the start
// address. Runs once, in the setup step, on the main thread (it blocks).
#include <string>
#include <string_view>

namespace zorvi {

// Why the program starts on its own sign-in page.
enum class StartReason { NoRecord, Refused, Offline, Busy, NoVault };

// "no-record", "refused", "offline", "busy", "no-vault".
std::string_view start_reason_word(StartReason reason);

// The first address: the hand-off address, or `start_url` itself when
// anything is missing or fails. Sets signed_out_watermark to the current
// marker first, and writes one sign-in log line (never the address).
std::string start_handoff(const std::string& start_url);

}  // namespace zorvi
