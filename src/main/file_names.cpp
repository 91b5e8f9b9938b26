#include "main/file_names.h"

namespace zorvi {

namespace {

bool kept_in_name(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

constexpr size_t kMaxNameBytes = 128;
constexpr std::string_view kInstallerExtensions[] = {".exe", ".msi", ".appimage", ".deb"};

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool ends_with_ascii_ci(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return ascii_lower(text.substr(text.size() - suffix.size())) == suffix;
}

std::expected<std::string, std::string> sanitize_file_name(std::string_view name) {
  if (auto sep = name.find_last_of("/\\"); sep != std::string_view::npos) name.remove_prefix(sep + 1);
  std::string kept;
  kept.reserve(name.size());
  for (char c : name)
    if (kept_in_name(c)) kept.push_back(c);
  const size_t first = kept.find_first_not_of('.');
  if (first == std::string::npos) return std::unexpected(kBadInstallerName);
  kept = kept.substr(first, kept.find_last_not_of('.') - first + 1);
  if (kept.size() > kMaxNameBytes) return std::unexpected(kBadInstallerName);
  for (auto ext : kInstallerExtensions)
    if (ends_with_ascii_ci(kept, ext)) return kept;
  return std::unexpected(kUnsupportedInstallerKind);
}

std::string lossy_utf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char lead = s[i];
    if (lead < 0x80) {
      out.push_back(char(lead));
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte; later bytes are 80..BF.
    size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, lo = 0xA0;
    else if (lead == 0xED) length = 3, hi = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, lo = 0x90;
    else if (lead == 0xF4) length = 4, hi = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    // A broken sequence is replaced as one unit up to the first byte that
    // cannot continue it (the maximal subpart), which then starts afresh.
    size_t got = 1;
    while (got < length && i + got < n) {
      const unsigned char c = s[i + got];
      const bool fits = got == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
      if (!fits) break;
      ++got;
    }
    if (length != 0 && got == length) out.append(bytes.substr(i, length));
    else out.append(kReplacement);
    i += got;
  }
  return out;
}

}  // namespace zorvi
