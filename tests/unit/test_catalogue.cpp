// Catalogue rules: package kinds, the listing's names and versions, and which
// paths a page may launch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tirvak/install.h"
#include "tirvak/launch.h"
#include "tirvak/listing.h"
#include "turkish_ctype.h"

namespace {

namespace fs = std::filesystem;
namespace tirvak = zorvi::tirvak;

TEST(PackageKind, PathEndingOrThePagesKind) {
  using K = tirvak::PackageKind;
  const struct {
    const char* path;
    std::optional<std::string> kind;
    std::optional<K> expected;
  } cases[] = {
      {"/t/zorvi-tirvak/Tool.APPIMAGE", std::nullopt, K::appimage},
      {"/t/zorvi-tirvak/tool.exe", "AppImage", K::appimage},
      {"/t/zorvi-tirvak/tool.exe", "APPIMAGE", K::appimage},
      {"/t/zorvi-tirvak/tool.deb", "appimage", K::appimage},
      {"/t/zorvi-tirvak/tool.deb", std::nullopt, K::debian},
      {"/t/zorvi-tirvak/tool.DEB", "deb", K::debian},
      {"/t/zorvi-tirvak/tool.exe", std::nullopt, std::nullopt},
      {"/t/zorvi-tirvak/tool.msi", "msi", std::nullopt},
      {"/t/zorvi-tirvak/tool.exe", "app image", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tirvak::package_kind(c.path, c.kind), c.expected) << c.path;
}

TEST(InstalledListing, NameAndVersionFromTheFileName) {
  const struct {
    const char* file;
    const char* name;
    const char* version;
  } cases[] = {
      {"App-2.0.1.AppImage", "App-2.0.1", "2.0.1"},
      {"tool-1.2.3-x86_64.AppImage", "tool-1.2.3-x86_64", "1.2.3"},
      {"x86_64-1.0.AppImage", "x86_64-1.0", "1.0"},  // "86" and "64" hold no dot
      {"Foo.AppImage", "Foo", ""},
      {"Foo.appimage", "Foo.appimage", ""},
      {"x.AppImage.AppImage", "x", ""},
      {".AppImage", "", ""},
      {"v.1.2.AppImage", "v.1.2", ""},  // the run ".1.2." starts with a dot
      {"app-10.AppImage", "app-10", "10"},  // the extension's dot ends the run
      {"\xD8\xA8\xD8\xA7\xD8\xB2\xDB\x8C 3.1.AppImage", "\xD8\xA8\xD8\xA7\xD8\xB2\xDB\x8C 3.1", "3.1"},
  };
  for (const auto& c : cases) {
    auto entry = tirvak::appimage_entry("/home/u/Applications", c.file);
    ASSERT_TRUE(entry) << c.file;
    EXPECT_EQ(*entry, (shell::Json{{"key", c.file},
                                   {"location", std::string("/home/u/Applications/") + c.file},
                                   {"name", c.name},
                                   {"version", c.version}}))
        << c.file;
  }
}

TEST(InstalledListing, KeepsOnlyAppImageNames) {
  for (const char* file : {"readme.txt", "AppImage", "ppImage", "x.appimage.zip", "x.AppImag", "tool.deb"})
    EXPECT_FALSE(tirvak::appimage_entry("/d", file)) << file;
  auto odd = tirvak::appimage_entry("/d", "bad\xFF.AppImage");
  ASSERT_TRUE(odd);
  EXPECT_EQ((*odd)["key"], "bad\xEF\xBF\xBD.AppImage");
  EXPECT_EQ((*odd)["location"], "/d/bad\xEF\xBF\xBD.AppImage");
}

TEST(NamesTheMaker, AnyLetterCaseEitherScript) {
  const std::pair<const char*, bool> cases[] = {
      {"/home/u/Applications/Zorvi-Game.AppImage", true},
      {"/OPT/ZORVI/RUN", true},
      {"/home/u/Applications/\xD8\xB2\xD9\x88\xD8\xB1\xD9\x88\xDB\x8C.AppImage", true},  // زوروی
      {"/usr/bin/env", false},
      {"/opt/zorv-i/run", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(tirvak::names_the_maker(text), expected) << text;
}

// Under Turkish case rules "ZORVI" would lower-case to "zorv\u0131" and an
// installed program of ours could not be launched.
TEST(NamesTheMaker, IgnoresTheProcessLocale) {
  TurkishCtype turkish;
  ASSERT_TRUE(turkish.ok()) << turkish.error();
  EXPECT_TRUE(tirvak::names_the_maker("/OPT/ZORVI/RUN"));
  EXPECT_TRUE(tirvak::names_the_maker("/home/u/Applications/ZorvI-Game.AppImage"));
  EXPECT_FALSE(tirvak::names_the_maker("/opt/zorv\u0131/run"));
}

// A directory of real files whose own path names the maker.
class LaunchFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zorvi-launch-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dir_ = fs::canonical(pattern);
    std::ofstream(dir_ / "game") << "#!/bin/sh\n";
    fs::create_directory(dir_ / "folder");
    fs::create_symlink("/bin/sh", dir_ / "shell-link");
    fs::create_symlink(dir_ / "game", dir_ / "game-link");
    fs::create_directory(dir_ / "elsewhere");
    std::ofstream(dir_ / "elsewhere" / "tool") << "#!/bin/sh\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(LaunchFiles, ResolvesAndChecksThePath) {
  const std::string game = (dir_ / "game").string();
  std::string escape = dir_.string();
  for (auto it = dir_.begin(); it != dir_.end(); ++it) escape += "/..";
  escape += "/bin/sh";
  const struct {
    std::string path;
    std::string expected;  // the program to start, or the error text
  } cases[] = {
      {game, game},
      {"\"" + game + "\"", game},
      {"\"\"" + game + "\"", game},
      {(dir_ / "game-link").string(), game},
      {(dir_ / "folder" / ".." / "game").string(), game},
      {escape, "not a Zorvi program"},
      {(dir_ / "shell-link").string(), "not a Zorvi program"},
      {"/bin/sh", "not a Zorvi program"},
      {(dir_ / "missing").string(), "not installed"},
      {(dir_ / "folder").string(), "not installed"},
      {"\"\"", "not a Zorvi program"},
  };
  for (const auto& c : cases) {
    auto got = tirvak::launch_target(c.path);
    EXPECT_EQ(got ? *got : got.error(), c.expected) << c.path;
  }
}

}  // namespace
