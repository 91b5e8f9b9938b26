#pragma once
// The Base64 decoder for download chunks. Lenient where pages differ (blanks
// and line breaks skipped, padding optional, anything after the first "="
// ignored) and strict about every other byte.
#include <expected>
#include <string>
#include <string_view>

namespace zorvi {

inline constexpr const char* kBadBase64 = "bad base64";

// The decoded bytes, or "bad base64".
std::expected<std::string, std::string> decode_base64_chunk(std::string_view text);

namespace detail {
// The same rules one byte at a time, without the fast path: the reference
// the fast path is compared against.
std::expected<std::string, std::string> decode_base64_exact(std::string_view text);
}  // namespace detail

}  // namespace zorvi
