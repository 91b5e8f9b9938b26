#pragma once
// Small text rules shared by the sign-in pieces: strict UTF-8 validity and
// trimming of Unicode white space (the White_Space property).
#include <string>
#include <string_view>

namespace shared_signin {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` without leading and trailing Unicode white space (U+0009-U+000D,
// U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000). Bytes that are not valid UTF-8 are never removed.
std::string_view trim_unicode_space(std::string_view text);

// The system's text for an errno value: "No such file or directory (os error 2)".
std::string os_error_text(int err);

}  // namespace shared_signin
