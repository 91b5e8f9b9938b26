// File-name cleaning and the Base64 chunk decoder.
#include <glib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/file_names.h"
#include "downloads/base64.h"

namespace {

using zorvi::decode_base64_chunk;
using zorvi::sanitize_file_name;

struct NameCase {
  std::string input;
  std::string expected;  // the cleaned name, or the error text
};

TEST(SanitizeFileName, CleansOrRefuses) {
  const std::string bad = "bad installer name";
  const std::string unsupported = "unsupported installer kind";
  const NameCase cases[] = {
      {"setup.exe", "setup.exe"},
      {"downloads/sub/app.deb", "app.deb"},
      {"C:\\Users\\me\\app.msi", "app.msi"},
      {"a/b\\c/tool.deb", "tool.deb"},
      {"dir/", bad},
      {"dir\\", bad},
      {"...", bad},
      {"", bad},
      {"My App 2.0.AppImage", "MyApp2.0.AppImage"},
      {"\xD8\xA8\xD8\xB1\xD9\x86\xD8\xA7\xD9\x85\xD9\x87 app.deb", "app.deb"},
      {"a\tb\x01" "c.deb", "abc.deb"},
      {"..app.v1.deb..", "app.v1.deb"},
      {"SETUP.EXE", "SETUP.EXE"},
      {"x_y-z.AppImage", "x_y-z.AppImage"},
      {"tool.deb.zip", unsupported},
      {"tool", unsupported},
      {".deb", unsupported},  // the leading dot goes, leaving "deb"
      {"tool.appimage/", bad},
      {std::string(124, 'a') + ".deb", std::string(124, 'a') + ".deb"},
      {std::string(125, 'a') + ".deb", bad},
      {std::string(125, ' ') + std::string(124, 'a') + ".deb", std::string(124, 'a') + ".deb"},
  };
  for (const auto& c : cases) {
    auto got = sanitize_file_name(c.input);
    EXPECT_EQ(got ? *got : got.error(), c.expected) << '"' << c.input << '"';
  }
}

struct DecodeCase {
  std::string text;
  std::optional<std::string> bytes;  // nullopt: "bad base64"
};

TEST(DecodeBase64Chunk, FollowsTheLenientRules) {
  const DecodeCase cases[] = {
      {"YWJj", "abc"},
      {"YW Jj", "abc"},
      {"YW\nJj", "abc"},
      {"\tY\r\nW J\nj ", "abc"},
      {"YWJj=", "abc"},
      {"YWJj=*~\x80garbage", "abc"},
      {"YWJj==", "abc"},
      {"YW*Jj", std::nullopt},
      {"YWJj*=", std::nullopt},
      {"YWJj\v", std::nullopt},
      {"YWJj\f", std::nullopt},
      {"YWJ-", std::nullopt},  // URL-safe letters are not in the alphabet
      {"YWJ_", std::nullopt},
      {"YWJj\xC3\xA9", std::nullopt},
      {"", ""},
      {"=", ""},
      {"=YWJj", ""},
      {"YQ", "a"},    // two characters, one byte
      {"YWI", "ab"},  // three characters, two bytes
      {"Y", ""},      // one character adds nothing
      {"YWJjZ", "abc"},
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YQ==YWJj", "a"},
      {"/+/+", "\xFF\xEF\xFE"},
      {"AAAA", std::string(3, '\0')},
      // Clean runs long enough for the fast path, broken up at every position.
      {"YWJjZGVmZ2hpamtsbW5vcA==", "abcdefghijklmnop"},
      {"YWJjZGVmZ2hpamtsbW5vcHFy\nc3R1dnd4", "abcdefghijklmnopqrstuvwx"},
      {"YWJjZGVmZ2hpamtsbW5vcHF\nyc3R1dnd4", "abcdefghijklmnopqrstuvwx"},
      {"YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4*", std::nullopt},
      {"YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4=*", "abcdefghijklmnopqrstuvwx"},
  };
  for (const auto& c : cases) {
    auto got = decode_base64_chunk(c.text);
    if (c.bytes) {
      ASSERT_TRUE(got) << '"' << c.text << '"';
      EXPECT_EQ(*got, *c.bytes) << '"' << c.text << '"';
    } else {
      ASSERT_FALSE(got) << '"' << c.text << '"';
      EXPECT_EQ(got.error(), "bad base64");
    }
  }
}

TEST(DecodeBase64Chunk, DecodesWhatGLibEncodes) {
  std::mt19937_64 rng(20240611);
  for (size_t length : {0u, 1u, 2u, 3u, 11u, 12u, 13u, 47u, 48u, 49u, 1000u, 65537u}) {
    std::string bytes(length, '\0');
    for (char& b : bytes) b = char(rng());
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    auto got = decode_base64_chunk(text);
    g_free(text);
    ASSERT_TRUE(got) << length;
    EXPECT_EQ(*got, bytes) << length;
  }
}

// The fast path must give exactly what the byte-by-byte rules give, on clean
// text, on text with blanks and line breaks, padding and stray bytes anywhere.
TEST(DecodeBase64Chunk, FastPathMatchesTheExactRules) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937_64 rng(0x5eed);
  std::uniform_int_distribution<int> percent(0, 999);
  for (int round = 0; round < 20000; ++round) {
    // Each round picks how often the unusual bytes appear, from never to often.
    const int blanks = round % 4 == 0 ? 0 : percent(rng) % 60;
    const int stray = round % 3 == 0 ? 0 : percent(rng) % 8;
    const int ends = round % 5 == 0 ? 0 : percent(rng) % 6;
    const size_t length = round % 50 == 0 ? 4096 + rng() % 4096 : rng() % 160;
    std::string text;
    text.reserve(length);
    for (size_t i = 0; i < length; ++i) {
      const int p = percent(rng);
      if (p < blanks) text.push_back("\t\n\r "[rng() % 4]);
      else if (p < blanks + stray) text.push_back(char(rng()));
      else if (p < blanks + stray + ends) text.push_back('=');
      else text.push_back(alphabet[rng() % 64]);
    }
    const auto fast = decode_base64_chunk(text);
    const auto exact = zorvi::detail::decode_base64_exact(text);
    ASSERT_EQ(fast.has_value(), exact.has_value()) << "round " << round;
    if (fast) {
      ASSERT_EQ(*fast, *exact) << "round " << round;
    }
  }
}

}  // namespace
