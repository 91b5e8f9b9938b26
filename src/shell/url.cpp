/*
 * Turns an absolute URL text into the parts of a Url in the form browsers give them, and writes
 * them back as text or as an origin. Parsing cleans the input, splits off the scheme, and either
 * stores the rest as an opaque path or repairs it in prepare and passes it to GUri. Text on its
 * way into GUri is shielded, so each component that comes out must be unshielded before it is
 * checked or escaped. Hosts then go through special_host or opaque_host, depending on the scheme.
 * A refusal at any step ends the parse with nullopt.
 */
#include "shell/url.h"

#include <arpa/inet.h>
#include <glib.h>

#include <array>
#include <cstdint>
#include <vector>

#include "shell/c_handle.h"

namespace shell {

namespace {

using UriPtr = CHandle<GUri, g_uri_unref>;
using ErrorPtr = CHandle<GError, g_error_free>;
using CharPtr = CHandle<gchar, g_free>;

// GUri splits and resolves strictly by RFC 3986 and keeps escapes as they are
// (with the host too, thanks to NON_DNS); hosts, ports and escaping are then
// brought into the form browsers give them.
constexpr GUriFlags kUriFlags =
    static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_NON_DNS);

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Special schemes get browser treatment throughout: backslashes count as slashes, a host is
// required, an empty path becomes "/" and the host is read as a domain or IP address.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// The -1 for schemes without a default equals GUri's value for "no port", so callers must test for
// a missing port separately.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

// Length of a leading "scheme:" (without the colon), 0 when there is none.
size_t scheme_length(std::string_view text) {
  // Zero can stand for "none" because a scheme has at least one letter. "a+b:x" gives 3; "1a:x"
  // and "a/b:x" give 0.
  if (text.empty() || !g_ascii_isalpha(text[0])) return 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return i;
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// Returns the text's size instead of npos when nothing matches, so the result can serve directly
// as the end of a range.
size_t find_any(std::string_view text, std::string_view chars, size_t from) {
  const size_t at = text.find_first_of(chars, from);
  return at == std::string_view::npos ? text.size() : at;
}

size_t leading_slashes(std::string_view text) {
  const size_t at = text.find_first_not_of('/');
  return at == std::string_view::npos ? text.size() : at;
}

// Which characters a component must escape. C0 is the smallest set, covering controls and
// non-ASCII only, and the others add to it.
enum class EncodeSet { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

// '%' is in none of the sets, which is why existing escapes survive and escaping a text twice
// changes nothing more.
bool needs_escape(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7e) return true;
  if (set == EncodeSet::C0) return false;
  if (c == ' ' || c == '"' || c == '<' || c == '>') return true;
  switch (set) {
    case EncodeSet::Fragment:
      return c == '`';
    case EncodeSet::Query:
      return c == '#';
    case EncodeSet::SpecialQuery:
      return c == '#' || c == '\'';
    case EncodeSet::Path:
      return std::string_view("#?^`{}").find(static_cast<char>(c)) != std::string_view::npos;
    case EncodeSet::Userinfo:
      return std::string_view("#?^`{}/:;=@[\\]|").find(static_cast<char>(c)) != std::string_view::npos;
    case EncodeSet::C0:
      break;
  }
  return false;
}

void append_escaped_byte(std::string& out, unsigned char c) {
  out += '%';
  out += kHexDigits[c >> 4];
  out += kHexDigits[c & 0xf];
}

// Escapes what browsers escape in a component; existing escapes stay as written.
std::string escape(std::string_view text, EncodeSet set) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (needs_escape(c, set))
      append_escaped_byte(out, c);
    else
      out += ch;
  }
  return out;
}

// GUri decodes escapes of unreserved characters ("%41" -> "A"), which browsers
// keep. Every '%' is handed to it as "%25", and every byte that it would
// escape on its own is escaped here first, so it passes the text through
// unchanged; `unshield` restores the '%'.
std::string shield(std::string_view text) {
  // Example: "%41 b" becomes "%2541%20b". GUri leaves that alone, and unshield gives "%41%20b":
  // the original escape is intact and the space stays escaped.
  std::string out;
  out.reserve(text.size() + 8);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '%') {
      out += "%25";
    } else if (c <= 0x20 || c >= 0x7f) {
      append_escaped_byte(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string unshield(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Skipping past the whole "%25" matters: the '%' just written is not looked at again, so an
    // original "%25", shielded as "%2525", comes back as "%25" and not as "%".
    if (text[i] == '%' && text.substr(i + 1, 2) == "25") {
      out += '%';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

int hex_value(char c) { return g_ascii_isxdigit(c) ? g_ascii_xdigit_value(c) : -1; }

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it is kept as a plain character. The decoded bytes may be
    // anything, including NUL or invalid UTF-8, so the caller has to check them.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// '%' is not listed, because an opaque host may contain escapes; has_forbidden_domain_code_point
// adds it, with the remaining controls, for hosts that are already decoded.
bool is_forbidden_host_code_point(unsigned char c) {
  return c == 0 || std::string_view("\t\n\r #/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

bool has_forbidden_domain_code_point(std::string_view host) {
  for (const char ch : host) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_forbidden_host_code_point(c) || c <= 0x1f || c == '%' || c == 0x7f) return true;
  }
  return false;
}

// Takes the address without brackets and returns it with them, in lower-case hex without leading
// zeros: "2001:DB8:0:0:0:0:0:1" becomes "[2001:db8::1]".
std::optional<std::string> ipv6_host(std::string_view text) {
  in6_addr address{};
  if (inet_pton(AF_INET6, std::string(text).c_str(), &address) != 1) return std::nullopt;
  std::array<unsigned, 8> pieces{};
  for (size_t i = 0; i < 8; ++i) pieces[i] = address.s6_addr[2 * i] << 8 | address.s6_addr[2 * i + 1];
  // The first longest run of two or more zero pieces is written as "::".
  size_t best_start = 8, best_length = 1;
  for (size_t i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    // The strict comparison keeps the first of two equally long runs, and the starting length of 1
    // keeps a single zero piece from being shortened. Without a longer run best_start stays 8,
    // which the output loop never reaches.
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  std::string out = "[";
  for (size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      // The piece before the run has already written one colon, so only a run at the very start
      // needs both. The loop's own ++i adds the last step past the run.
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    char piece[8];
    g_snprintf(piece, sizeof piece, "%x", pieces[i]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// One part of an IPv4 address as browsers read it: decimal, 0x-hex or 0-octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // A bare "0x" passes with no digits left and counts as 0; a lone "0" is read as decimal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = g_ascii_isdigit(c) ? c - '0' : radix == 16 ? hex_value(c) : -1;
    // A digit outside the radix fails the part, so "08" is no number although it consists of
    // digits.
    if (digit < 0 || digit >= radix) return std::nullopt;
    // Anything past 2^32 is out of range for every part; stop growing there.
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 40);
  }
  return value;
}

// Empty labels are kept and the result has at least one entry, so callers may use back() at once:
// "a." gives "a" and "", and an empty host gives one empty label.
std::vector<std::string_view> split_labels(std::string_view host) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Decides whether a host must be an IPv4 address. One trailing dot is ignored. A last label made
// of digits counts even when it is not a valid number, so "a.09" is sent to ipv4_host and refused
// there instead of passing as a domain.
bool ends_in_number(std::string_view host) {
  auto parts = split_labels(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> ipv4_host(std::string_view host) {
  auto parts = split_labels(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  // At most four parts, which also keeps the shift below between 8 and 32 bits.
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  const size_t n = numbers.size();
  // The last part fills all bytes the earlier ones leave over: with n parts it must be below
  // 256^(5-n). "127.1" has two parts, so the last may go up to 2^24 - 1, and the sum 1 + (127 <<
  // 24) is written as 127.0.0.1.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - n)))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < n; ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
         std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

// The host of an http(s)-like URL: decoded, in ASCII (IDNA), lower case,
// IP addresses in their canonical form.
std::optional<std::string> special_host(std::string_view raw) {
  // GUri hands IP literals over without their brackets; nothing else can
  // contain a colon here.
  if (raw.find(':') != std::string_view::npos) return ipv6_host(raw);
  // Decoding comes before the checks, so an escaped delimiter such as "%2F" is refused like a
  // literal one. A '%' still present afterwards is refused too.
  const std::string decoded = percent_decode(raw);
  if (decoded.empty() || has_forbidden_domain_code_point(decoded)) return std::nullopt;
  if (!g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr)) return std::nullopt;
  const CharPtr ascii(g_hostname_to_ascii(decoded.c_str()));
  if (!ascii) return std::nullopt;
  const std::string host = ascii_lower(ascii.get());
  // Checked again because the IDNA mapping can turn non-ASCII characters into ASCII ones. The
  // number test below also needs this final form.
  if (host.empty() || has_forbidden_domain_code_point(host)) return std::nullopt;
  if (ends_in_number(host)) return ipv4_host(host);
  return host;
}

// The host of any other scheme is kept as written, only escaped.
std::optional<std::string> opaque_host(std::string_view raw) {
  if (raw.find(':') != std::string_view::npos) return ipv6_host(raw);
  for (const char c : raw)
    if (c != '%' && is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  // '%' was let through above, so escapes in the host stay undecoded and its letter case is
  // unchanged.
  return escape(raw, EncodeSet::C0);
}

// Browsers read "%2e" like "." in a path segment; GUri removes only literal
// dot segments (and would not see escaped ones behind the shield).
void literal_dot_segments(std::string& text, size_t begin, size_t end) {
  // Works on the range from `begin` to `end` only: "/a/%2E%2e/b" becomes "/a/../b", and GUri then
  // resolves it. Other segments are copied with their case and escapes as they were.
  std::string out;
  size_t start = begin;
  while (start <= end) {
    size_t slash = text.find('/', start);
    if (slash == std::string::npos || slash > end) slash = end;
    const std::string segment = ascii_lower(std::string_view(text).substr(start, slash - start));
    if (segment == "%2e")
      out += '.';
    else if (segment == ".%2e" || segment == "%2e." || segment == "%2e%2e")
      out += "..";
    else
      out.append(text, start, slash - start);
    if (slash == end) break;
    out += '/';
    start = slash + 1;
  }
  // The text may get shorter here, so positions after `begin` no longer hold for the caller;
  // prepare goes on using only those up to authority_end.
  text.replace(begin, end - begin, out);
}

// Makes the text of a URL safe to hand to GUri. `hier` is where
// the part after "scheme:" begins. nullopt when a browser would refuse it.
std::optional<std::string> prepare(std::string text, size_t hier, bool special) {
  if (special) {
    const size_t end = find_any(text, "?#", hier);
    for (size_t i = hier; i < end; ++i)
      if (text[i] == '\\') text[i] = '/';
  }
  const bool has_authority = text.compare(hier, 2, "//") == 0;
  const size_t authority_begin = has_authority ? hier + 2 : hier;
  // Without an authority both bounds equal `hier`, so the authority is empty and the path starts
  // there.
  const size_t authority_end = has_authority ? find_any(text, "/?#", authority_begin) : hier;
  const size_t path_end = find_any(text, "?#", authority_end);
  literal_dot_segments(text, authority_end, path_end);

  std::string authority = text.substr(authority_begin, authority_end - authority_begin);
  if (has_authority && !special) {
    // A space or NUL in an opaque host is refused; the shield would hide it.
    const size_t at = authority.rfind('@');
    // Takes the part after the last '@' and drops the port; for a bracketed literal the cut is at
    // ']', since the address itself contains colons.
    std::string_view host = std::string_view(authority).substr(at == std::string::npos ? 0 : at + 1);
    host = host.substr(0, host.starts_with('[') ? host.find(']') : host.find(':'));
    if (host.find_first_of(std::string_view(" \0", 2)) != std::string_view::npos) return std::nullopt;
  }
  std::string shielded = shield(authority);
  // Browsers split user information from the host at the last '@', GUri at
  // the first; earlier ones are escaped, as browsers write them anyway.
  const size_t last_at = shielded.rfind('@');
  // Example: "a@b@host" becomes "a%40b@host", leaving GUri a single '@' to split at.
  if (last_at != std::string::npos) {
    std::string escaped;
    for (size_t i = 0; i < last_at; ++i) {
      if (shielded[i] == '@')
        escaped += "%40";
      else
        escaped += shielded[i];
    }
    shielded.replace(0, last_at, escaped);
  }
  // The three pieces are shielded separately because the authority is already shielded; a second
  // pass would turn its "%25" into "%2525".
  return shield(std::string_view(text).substr(0, authority_begin)) + shielded +
         shield(std::string_view(text).substr(authority_end));
}

}  // namespace

std::string Url::clean_input(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// Fills a Url in one of two ways: from the components GUri found, or directly from the text of a
// URL with an opaque path.
class UrlParser {
 public:
  static std::optional<Url> from_guri(GUri* uri) {
    Url url;
    url.scheme_ = ascii_lower(g_uri_get_scheme(uri));
    const bool special = is_special(url.scheme_);
    const char* user = g_uri_get_user(uri);
    const char* password = g_uri_get_password(uri);
    // Unshielding comes first, so that escape sees the text as written. A missing user and an
    // empty one both end up as an empty string.
    url.username_ = escape(unshield(user ? user : ""), EncodeSet::Userinfo);
    url.password_ = escape(unshield(password ? password : ""), EncodeSet::Userinfo);
    const int port = g_uri_get_port(uri);
    const bool has_credentials = !url.username_.empty() || !url.password_.empty();

    if (const char* host = g_uri_get_host(uri)) {
      const std::string raw = unshield(host);
      if (url.scheme_ == "file") {
        // A file URL has no place for credentials or a port, so either one refuses the whole URL.
        if (has_credentials || port != -1) return std::nullopt;
        std::optional<std::string> parsed = raw.empty() ? std::string() : special_host(raw);
        if (!parsed) return std::nullopt;
        url.host_ = *parsed == "localhost" ? std::string() : *parsed;
      } else if (special) {
        url.host_ = special_host(raw);
        if (!url.host_) return std::nullopt;
      } else {
        url.host_ = opaque_host(raw);
        if (!url.host_ || (url.host_->empty() && (has_credentials || port != -1))) return std::nullopt;
      }
    } else if (special) {
      // Special schemes cannot do without a host; for others host_ stays unset, which serialize
      // keeps apart from an empty one.
      return std::nullopt;
    }

    if (port != -1 && port != default_port(url.scheme_)) url.port_ = port;
    url.path_ = escape(unshield(g_uri_get_path(uri)), EncodeSet::Path);
    if (special && url.path_.empty()) url.path_ = "/";
    if (const char* query = g_uri_get_query(uri))
      url.query_ = escape(unshield(query), special ? EncodeSet::SpecialQuery : EncodeSet::Query);
    if (const char* fragment = g_uri_get_fragment(uri)) url.fragment_ = escape(unshield(fragment), EncodeSet::Fragment);
    return url;
  }

  // "about:blank", "data:...", "mailto:...": everything after the scheme is
  // the path, escaped only for controls and non-ASCII.
  static Url opaque(std::string scheme, std::string_view rest) {
    Url url;
    url.scheme_ = std::move(scheme);
    url.opaque_path_ = true;
    const size_t path_end = find_any(rest, "?#", 0);
    url.path_ = escape(rest.substr(0, path_end), EncodeSet::C0);
    if (path_end < rest.size() && rest[path_end] == '?') {
      // Only '#' ends the query, so a further '?' belongs to it.
      const size_t query_end = find_any(rest, "#", path_end);
      url.query_ = escape(rest.substr(path_end + 1, query_end - path_end - 1), EncodeSet::Query);
      rest.remove_prefix(query_end);
    } else {
      rest.remove_prefix(path_end);
    }
    // Whatever is left starts with '#', as both branches cut exactly there; substr(1) drops it. A
    // lone '#' gives a fragment that is present but empty.
    if (!rest.empty()) url.fragment_ = escape(rest.substr(1), EncodeSet::Fragment);
    return url;
  }
};

namespace {

std::optional<Url> parse_guri(const std::string& text) {
  GError* raw_error = nullptr;
  UriPtr uri(g_uri_parse(text.c_str(), kUriFlags, &raw_error));
  // Taking the error into a handle frees it on return; callers learn only that parsing failed, not
  // why.
  const ErrorPtr error(raw_error);
  if (!uri) return std::nullopt;
  return UrlParser::from_guri(uri.get());
}

}  // namespace

// Only absolute URLs are accepted: without a scheme there is no base to resolve against and the
// result is nullopt.
std::optional<Url> Url::parse(std::string_view input) {
  std::string text = clean_input(input);
  const size_t length = scheme_length(text);
  if (length == 0) return std::nullopt;
  std::string scheme = ascii_lower(std::string_view(text).substr(0, length));
  std::string rest = text.substr(length + 1);
  const bool special = is_special(scheme);

  // Decided before the slashes are rewritten: "mailto:a" is opaque, while "foo:/a" has a path with
  // segments and goes through GUri.
  if (!special && !rest.starts_with('/')) return UrlParser::opaque(std::move(scheme), rest);
  if (special) {
    // Backslashes count as slashes only up to the query or fragment, and must be converted before
    // the slashes are counted.
    const size_t end = find_any(rest, "?#", 0);
    for (size_t i = 0; i < end; ++i)
      if (rest[i] == '\\') rest[i] = '/';
    const size_t slashes = leading_slashes(rest);
    if (scheme != "file") {
      // "https:host", "https:///host": browsers take the host after any slashes.
      rest = "//" + rest.substr(slashes);
    } else if (slashes < 2) {
      rest = "///" + rest.substr(slashes);
    }
  }
  // Lower-casing does not change the scheme's length, so length + 1 still points just past the
  // colon.
  const auto prepared = prepare(scheme + ":" + rest, length + 1, special);
  if (!prepared) return std::nullopt;
  return parse_guri(*prepared);
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    if (const auto inner = parse(path_); inner && (inner->scheme_ == "http" || inner->scheme_ == "https"))
      return inner->origin();
    return "null";
  }
  // The text "null" stands for an origin that has no scheme and host to show; file URLs are among
  // these.
  if (!is_special(scheme_) || scheme_ == "file" || !host_) return "null";
  std::string out = scheme_ + "://" + *host_;
  if (port_) out += ":" + std::to_string(*port_);
  return out;
}

std::string Url::serialize() const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += '@';
    }
    out += *host_;
    if (port_) out += ":" + std::to_string(*port_);
  } else if (!opaque_path_ && path_.starts_with("//")) {
    // Without this a path "//x" would read back as a host.
    out += "/.";
  }
  out += path_;
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

}  // namespace shell
