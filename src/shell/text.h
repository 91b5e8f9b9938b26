#pragma once
// Unicode text helpers for texts that come from pages, the environment or
// child processes: white space as Unicode defines it, cuts by characters,
// lossy UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// The Unicode White_Space property (tabs, line ends, no-break and ideographic
// spaces, line and paragraph separators, ...).
bool is_unicode_white_space(char32_t c);

// Removes Unicode white space at the start, at the end, or at both ends.
// Bytes that are not valid UTF-8 are never white space.
std::string_view trim_start_unicode(std::string_view text);
std::string_view trim_end_unicode(std::string_view text);
std::string_view trim_unicode(std::string_view text);

// The first `count` characters (Unicode scalar values) of a UTF-8 text, never
// splitting one; a shorter text is returned whole.
std::string_view first_chars(std::string_view text, std::size_t count);

// The number of characters (Unicode scalar values) of a UTF-8 text.
std::size_t char_count(std::string_view text);

// Bytes as UTF-8 text: each ill-formed sequence (its longest valid-looking
// start, at least one byte) becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Unicode lower case that no process locale changes: GLib's lower-casing
// follows Turkish and Lithuanian rules under those C locales ("I" would become
// a dotless "ı"), so the letters those rules touch are folded first, ASCII as
// ASCII and the rest to their ordinary lower-case forms.
std::string lower_case_any_locale(std::string_view text);

}  // namespace shell
