// The access list's matchers: the label glob against a plain dynamic
// programming reference, and URL patterns against the addresses they are
// made from.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "shell/acl.h"

namespace {

// Fills a table row by row, so each cell needs just the row above and the cell to its left. For
// "a*" against "abc", row 1 is true at j = 1 alone; row 2 copies that cell and carries it right
// through j = 2 and 3, so the result is true.
bool reference_glob(std::string_view p, std::string_view t) {
  // m[i][j]: the first i pattern bytes match the first j text bytes.
  std::vector<std::vector<char>> m(p.size() + 1, std::vector<char>(t.size() + 1, 0));
  // The rest of row 0 stays 0, so an empty pattern matches nothing but an empty text.
  m[0][0] = 1;
  for (size_t i = 1; i <= p.size(); ++i) {
    for (size_t j = 0; j <= t.size(); ++j) {
      // A star either stands for nothing (the cell above) or takes one more byte (the cell to the
      // left). At j = 0 there is no byte to take.
      if (p[i - 1] == '*')
        m[i][j] = m[i - 1][j] || (j > 0 && m[i][j - 1]);
      else
        m[i][j] = j > 0 && m[i - 1][j - 1] && p[i - 1] == t[j - 1];
    }
  }
  return m[p.size()][t.size()];
}

void check_patterns_of(const shell::Url& url) {
  // Capability origins are http(s) addresses; other schemes have no origin.
  if (url.scheme() != "http" && url.scheme() != "https") return;
  if (!url.host() || url.host()->empty()) return;
  if (!url.username().empty() || !url.password().empty()) return;
  const std::string& host = *url.host();
  // In a pattern '*' is a wildcard, so a host containing one could not stand for itself in the
  // checks below.
  if (host.find('*') != std::string::npos) return;

  auto origin = shell::UrlPattern::compile(url.origin());
  FUZZ_CHECK(origin.has_value(), "an origin does not compile");
  FUZZ_CHECK(origin->matches(url), "an origin pattern refuses its own address");

  std::string whole = url.serialize();
  if (whole.find('*') == std::string::npos) {
    auto exact = shell::UrlPattern::compile(whole);
    FUZZ_CHECK(exact.has_value(), "an address does not compile as a pattern");
    FUZZ_CHECK(exact->matches(url), "an address pattern refuses the address itself");
  }

  std::string port = url.port() ? ":" + std::to_string(*url.port()) : "";
  auto wildcard = shell::UrlPattern::compile(url.scheme() + "://*." + host + port);
  // Compilation may refuse the wildcard form of a host, and that is accepted here; the two checks
  // apply to a pattern that did compile.
  if (wildcard) {
    FUZZ_CHECK(!wildcard->matches(url), "a subdomain pattern matches the bare domain");
    auto sub = shell::Url::parse(url.scheme() + "://x." + host + port + "/");
    // The parser may refuse the longer host or read it differently, so the match is demanded only
    // when the parsed host is exactly "x." plus the original.
    if (sub && sub->host() == "x." + host)
      FUZZ_CHECK(wildcard->matches(*sub), "a subdomain pattern refuses a subdomain");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string pattern = in.ConsumeRandomLengthString(64);
  std::string text = in.ConsumeRandomLengthString(64);
  std::string address = in.ConsumeRemainingBytesAsString();

  FUZZ_CHECK(shell::Glob(pattern).matches(text) == reference_glob(pattern, text), "glob differs from the reference");

  if (auto url = shell::Url::parse(address)) {
    check_patterns_of(*url);
    if (auto compiled = shell::UrlPattern::compile(pattern)) (void)compiled->matches(*url);
  }
  return 0;
}
