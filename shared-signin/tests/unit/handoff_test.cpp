// Percent-encoding, return path, hand-off address.
#include <gtest/gtest.h>

#include "shared_signin/handoff.h"

using namespace shared_signin;

// Encoding works byte by byte, so the two-byte letter D9 86 becomes "%D9%86". ASCII letters,
// digits and "-._~" pass through; a space becomes "%20", and a literal "+" becomes "%2B", so the
// two cannot be confused.
TEST(PercentEncode, Table) {
  const struct {
    // A std::string carries the NUL row with its explicit length of 3; a plain C string would end
    // at the first byte.
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"/app/wendle?standalone=1&sv=1.1.0.15", "%2Fapp%2Fwendle%3Fstandalone%3D1%26sv%3D1.1.0.15"},
      {" ", "%20"},
      {"\xD9\x86", "%D9%86"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"+/=#%", "%2B%2F%3D%23%25"},
      {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode_component(c.in), c.out) << c.in;
}

TEST(ReturnPath, Table) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"https://app.zorvi.ir/app/wendle?standalone=1&sv=1.1.0.15", "/app/wendle?standalone=1&sv=1.1.0.15"},
      {"https://other.example/app/wendle?a=b#frag", "/app/wendle?a=b#frag"},
      {"https://app.zorvi.ir?x=1", "/?x=1"},
      {"https://app.zorvi.ir#top", "/#top"},
      {"https://app.zorvi.ir", "/"},
      {"https://app.zorvi.ir/", "/"},
      {"https://app.zorvi.ir//evil.example/x", "/evil.example/x"},
      {"https://app.zorvi.ir////x", "/x"},
      {"https://app.zorvi.ir//", "/"},
      {"  https://app.zorvi.ir/a \n", "/a"},
      {"\xE3\x80\x80https://h/a\xC2\xA0", "/a"},
      {"no-scheme/path?go=https://x.example/y", "/y"},  // cut at the later "://"
      {"https://a/b?c=https://d/e", "/b?c=https://d/e"},
      {"", "/"},
      {"   ", "/"},
      {"host-only", "/"},
      {"/already/a/path", "/already/a/path"},
      {"//double", "/double"},
      {"?q", "/?q"},
  };
  for (const auto& c : cases) EXPECT_EQ(return_path(c.in), c.out) << c.in;
}

// Browsers read a backslash as a slash and drop tab, CR and LF, so any of
// these at the start of the path would make the hand-off's next "//host".
TEST(ReturnPath, NeverStartsWithWhatABrowserReadsAsTwoSlashes) {
  // The whole leading run of slashes, backslashes, tabs, CR and LF becomes one slash. Percent
  // escapes are not decoded, so "/%5Ch" comes back unchanged.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"https://app.zorvi.ir/\\evil.example/x", "/evil.example/x"},
      {"https://app.zorvi.ir/\\h", "/h"},
      {"https://app.zorvi.ir/\\\\h", "/h"},
      {"https://app.zorvi.ir/\t/h", "/h"},
      {"https://app.zorvi.ir/\n/h", "/h"},
      {"https://app.zorvi.ir/\r\n\\/\t\\h", "/h"},
      {"https://app.zorvi.ir/\t", "/"},
      {"/\\h", "/h"},
      {"/\t/h", "/h"},
      {"/%5Ch", "/%5Ch"},
      {"/%2F/h", "/%2F/h"},
      {"/a\\b", "/a\\b"},  // only the leading run matters
      {"\\\\h", "/"},  // no path at all
  };
  for (const auto& c : cases) EXPECT_EQ(return_path(c.in), c.out) << c.in;
}

// Ticket and return path are both encoded, so the "&" inside the path becomes "%26" and cannot end
// the "next" parameter early.
TEST(HandoffUrl, Form) {
  const auto url = handoff_url("https://app.zorvi.ir", "tick et/1", "/app/wendle?standalone=1&sv=1.1.0.15");
  EXPECT_EQ(url,
            "https://app.zorvi.ir/api/sso/session?ticket=tick%20et%2F1&next="
            "%2Fapp%2Fwendle%3Fstandalone%3D1%26sv%3D1.1.0.15");
  // The base keeps its port.
  EXPECT_TRUE(handoff_url("https://x.test:8443", "", "").starts_with("https://x.test:8443/api/sso/session?ticket="));
}
