#pragma once
// Language choices made from the environment at start-up.
#include <string>
#include <string_view>

namespace zorvi {

inline constexpr std::string_view kDisplayNamePersian = "وندل";
inline constexpr std::string_view kDisplayNameLatin = "Wendle";

// The program's name in Persian script when the message language is Persian
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), else in Latin letters.
std::string display_name_for_locale();

// True for a language tag or locale name whose language is Persian:
// "fa", "fas", "per", "pes" or "prs", in any ASCII letter case, before any
// "-", ".", "@" or "_".
bool is_persian_locale(std::string_view text);

// The two-letter language handed to the page: the first of LC_ALL,
// LC_MESSAGES and LANG whose language part, lower-cased, is exactly 2 bytes;
// empty when none is.
std::string boot_lang();

}  // namespace zorvi
