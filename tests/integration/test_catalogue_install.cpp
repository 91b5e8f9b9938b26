// Catalogue installs into a private HOME, through a fake `pkexec` for Debian
// packages; the listing of ~/Applications; launching installed programs.
#include <unistd.h>

#include <algorithm>

#include "download_calls.h"
#include "fake_tools.h"

namespace {

using zv_test::DownloadCalls;
using zv_test::error;
using zv_test::FakeTools;
using zv_test::Json;
using zv_test::mode_of;
using zv_test::read_file;
using zv_test::write_file;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

struct Catalogue : ::testing::Test {
  FakeTools tools;
  DownloadCalls calls;
  fs::path apps() const { return tools.root() / "home" / "Applications"; }
  Json install(Json kind = nullptr) { return calls.outcome("zorvi_tirvak_install", {{"kind", kind}}); }
};

TEST_F(Catalogue, AppImageIsCopiedIntoApplications) {
  const std::string download = calls.download("tirvak", "Tool.APPIMAGE", "new program");
  EXPECT_EQ(install(), (Json{{"exit", 0}, {"path", (apps() / "Tool.APPIMAGE").string()}}));
  EXPECT_EQ(read_file(apps() / "Tool.APPIMAGE"), "new program");
  EXPECT_EQ(mode_of(apps() / "Tool.APPIMAGE"), 0755u);
  EXPECT_FALSE(fs::exists(download));
  EXPECT_EQ(install(), error("no download in progress"));  // the install emptied the slot
}

TEST_F(Catalogue, AppImageReplacesAnInstalledOneOfTheSameName) {
  fs::create_directories(apps());
  write_file(apps() / "Tool.AppImage", "old program, longer than the new one");
  fs::permissions(apps() / "Tool.AppImage", fs::perms::owner_read);
  calls.download("tirvak", "Tool.AppImage", "new program");
  EXPECT_EQ(install(), (Json{{"exit", 0}, {"path", (apps() / "Tool.AppImage").string()}}));
  EXPECT_EQ(read_file(apps() / "Tool.AppImage"), "new program");
  EXPECT_EQ(mode_of(apps() / "Tool.AppImage"), 0755u);
  EXPECT_EQ(std::distance(fs::directory_iterator(apps()), fs::directory_iterator()), 1);
}

TEST_F(Catalogue, ThePagesKindMakesAnyFileAnAppImage) {
  tools.add("pkexec");
  for (const char* name : {"tool.exe", "tool.deb"}) {
    calls.download("tirvak", name, "program");
    EXPECT_EQ(install("AppImage"), (Json{{"exit", 0}, {"path", (apps() / name).string()}})) << name;
  }
  EXPECT_TRUE(tools.runs().empty());  // the .deb did not go to the package manager

  for (Json kind : {Json(nullptr), Json("deb"), Json("exe")}) {
    const std::string download = calls.download("tirvak", "tool.msi", "program");
    EXPECT_EQ(install(kind), error("unknown package kind")) << kind;
    EXPECT_TRUE(fs::exists(download));
  }
}

TEST_F(Catalogue, DebianPackageGoesThroughPkexecAndAnswersItsStatus) {
  tools.add("pkexec");
  ::setenv("ZV_FAKE_STATUS", "3", 1);
  const std::string download = calls.download("tirvak", "tool.deb", "package");
  EXPECT_EQ(install(), (Json{{"exit", 3}}));
  EXPECT_FALSE(fs::exists(download));
  auto runs = tools.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].tool, "pkexec");
  EXPECT_EQ(runs[0].args, (Args{"apt-get", "install", "-y", download}));
  EXPECT_EQ(runs[0].stdout_target, zv_test::own_stdout_target());
}

TEST_F(Catalogue, DebianPackageEndedByASignalAnswersMinusOne) {
  write_file(tools.bin() / "pkexec", "#!/bin/sh\nkill -TERM $$\n");
  fs::permissions(tools.bin() / "pkexec", fs::perms::owner_all);
  const std::string download = calls.download("tirvak", "tool.deb", "package");
  EXPECT_EQ(install(), (Json{{"exit", -1}}));
  EXPECT_FALSE(fs::exists(download));
}

TEST_F(Catalogue, DownloadStaysWhenPkexecCannotStart) {
  const std::string download = calls.download("tirvak", "tool.deb", "package");
  EXPECT_EQ(install(), error("No such file or directory (os error 2)"));
  EXPECT_TRUE(fs::exists(download));
}

TEST_F(Catalogue, IncompleteDownloadsAreDeleted) {
  std::string download = calls.download("tirvak", "a.AppImage", "abc", 4);
  EXPECT_EQ(install(), error("incomplete download"));  // announced 4, got 3
  EXPECT_FALSE(fs::exists(download));

  download = calls.download("tirvak", "a.AppImage", "abc");
  write_file(download, "abcd");
  EXPECT_EQ(install(), error("incomplete download"));
  EXPECT_FALSE(fs::exists(download));

  download = calls.download("tirvak", "a.AppImage", "");
  EXPECT_EQ(install(), error("incomplete download"));

  calls.download("tirvak", "a.AppImage", "abc");  // no size announced, and complete
  EXPECT_EQ(install(), (Json{{"exit", 0}, {"path", (apps() / "a.AppImage").string()}}));
  EXPECT_FALSE(fs::exists(tools.root() / "tmp/zorvi-tirvak/a.AppImage"));
}

TEST_F(Catalogue, AppImageNeedsAHome) {
  const std::string download = calls.download("tirvak", "a.AppImage", "abc");
  ::unsetenv("HOME");
  EXPECT_EQ(install(), error("no home"));
  EXPECT_TRUE(fs::exists(download));
}

TEST_F(Catalogue, ListsTheAppImagesInApplications) {
  EXPECT_EQ(calls.outcome("zorvi_tirvak_installed"), Json::array());  // no directory yet
  fs::create_directories(apps() / "Folder.AppImage");
  for (const char* name : {"App-2.0.1.AppImage", "notes.txt", "tool.appimage"}) write_file(apps() / name, "x");
  auto listed = calls.outcome("zorvi_tirvak_installed");
  ASSERT_TRUE(listed.is_array()) << listed;
  std::vector<Json> entries(listed.begin(), listed.end());
  std::sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) { return a["key"] < b["key"]; });
  const std::string dir = apps().string() + "/";
  EXPECT_EQ(entries, (std::vector<Json>{
                         {{"key", "App-2.0.1.AppImage"}, {"location", dir + "App-2.0.1.AppImage"}, {"name", "App-2.0.1"}, {"version", "2.0.1"}},
                         {{"key", "Folder.AppImage"}, {"location", dir + "Folder.AppImage"}, {"name", "Folder"}, {"version", ""}},
                         {{"key", "tool.appimage"}, {"location", dir + "tool.appimage"}, {"name", "tool.appimage"}, {"version", ""}},
                     }));
  ::unsetenv("HOME");
  EXPECT_EQ(calls.outcome("zorvi_tirvak_installed"), Json::array());
}

TEST_F(Catalogue, LaunchStartsAnInstalledZorviProgram) {
  fs::create_directories(apps());
  const fs::path program = FakeTools::install_fake("zv-dl-recorder", apps() / "Zorvi-Game.AppImage");
  EXPECT_EQ(calls.outcome("zorvi_tirvak_launch", {{"path", "\"" + program.string() + "\""}}), nullptr);
  auto runs = tools.wait_for_runs(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].tool, "Zorvi-Game.AppImage");
  EXPECT_EQ(runs[0].args, Args{});
  EXPECT_EQ(runs[0].stdout_target, zv_test::own_stdout_target());
}

TEST_F(Catalogue, LaunchRefusals) {
  fs::create_directories(apps() / "zorvi-folder");
  write_file(apps() / "Zorvi-Plain.AppImage", "#!/bin/sh\n");  // not executable
  fs::create_symlink("/bin/sh", apps() / "zorvi-shell");
  std::string escape = (apps() / "zorvi-folder").string();
  for (int i = 0; i < 40; ++i) escape += "/..";
  escape += "/bin/sh";
  const std::pair<std::string, std::string> cases[] = {
      {"/bin/sh", "not a Zorvi program"},
      {(apps() / "Zorvi-Missing.AppImage").string(), "not installed"},
      {(apps() / "Zorvi-Plain.AppImage").string(), "Permission denied (os error 13)"},
      {escape, "not a Zorvi program"},
      {(apps() / "zorvi-shell").string(), "not a Zorvi program"},
      {(apps() / "zorvi-folder").string(), "not installed"},
  };
  for (const auto& [path, text] : cases) EXPECT_EQ(calls.outcome("zorvi_tirvak_launch", {{"path", path}}), error(text)) << path;
  EXPECT_TRUE(tools.runs().empty());
}

}  // namespace
