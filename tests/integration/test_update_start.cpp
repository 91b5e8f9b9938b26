// The update install: its checks on the finished file, and the three ways of
// starting it, with a fake `xdg-open` and downloads that record their own runs.
#include <unistd.h>

#include <chrono>
#include <thread>

#include "download_calls.h"
#include "fake_tools.h"

namespace {

using zv_test::DownloadCalls;
using zv_test::error;
using zv_test::FakeTools;
using zv_test::Json;
using zv_test::mode_of;
namespace fs = std::filesystem;

std::string recorder_script() { return zv_test::read_file(fs::path(ZV_FAKES_DIR) / "zv-dl-recorder"); }

struct UpdateInstall : ::testing::Test {
  FakeTools tools;
  DownloadCalls calls;
  void SetUp() override { ASSERT_FALSE(recorder_script().empty()) << "missing fake zv-dl-recorder"; }
  Json install() { return calls.outcome("zorvi_update_install"); }
};

TEST_F(UpdateInstall, ChecksTheFinishedFileFirst) {
  EXPECT_EQ(install(), error("no download in progress"));

  const std::string path = calls.download("update", "tool.deb", std::string(999, 'x'), 1000);
  EXPECT_EQ(install(), error("size mismatch"));

  calls.download("update", "tool.deb", std::string(1000, 'x'), 1000);
  ::truncate(path.c_str(), 999);  // received 1000, 999 on disk: the length test comes first
  EXPECT_EQ(install(), error("incomplete download"));

  calls.download("update", "tool.deb", "");
  EXPECT_EQ(install(), error("incomplete download"));  // empty, even with no size announced

  calls.download("update", "tool.deb", "abc");
  fs::remove(path);
  EXPECT_EQ(install(), error("incomplete download"));
  EXPECT_TRUE(tools.runs().empty());
}

TEST_F(UpdateInstall, StartsEachKindItsOwnWay) {
  tools.add("xdg-open");
  const std::string script = recorder_script();
  const std::string setup = calls.download("update", "Setup.EXE", script, script.size());
  fs::permissions(setup, fs::perms::owner_all);
  EXPECT_EQ(install(), setup);
  const std::string msi = calls.download("update", "tool.MSI", script);
  fs::permissions(msi, fs::perms::owner_all);
  EXPECT_EQ(install(), msi);
  const std::string appimage = calls.download("update", "Game.AppImage", script);  // left 0644 on purpose
  EXPECT_EQ(install(), appimage);
  EXPECT_EQ(mode_of(appimage), 0755u);
  const std::string deb = calls.download("update", "update.deb", "not a program");
  EXPECT_EQ(install(), deb);

  auto runs = tools.wait_for_runs(4);
  ASSERT_EQ(runs.size(), 4u);
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.tool < b.tool; });
  using Args = std::vector<std::string>;
  EXPECT_EQ(runs[0].tool, "Game.AppImage");
  EXPECT_EQ(runs[0].args, Args{});
  EXPECT_EQ(runs[1].tool, "Setup.EXE");
  EXPECT_EQ(runs[1].args, (Args{"/S", "/UPDATE", "/R"}));
  EXPECT_EQ(runs[2].tool, "tool.MSI");
  EXPECT_EQ(runs[2].args, (Args{"/S", "/UPDATE", "/R"}));
  EXPECT_EQ(runs[3].tool, "xdg-open");
  EXPECT_EQ(runs[3].args, Args{deb});
  for (const auto& run : runs) EXPECT_EQ(run.stdout_target, "/dev/null") << run.tool;
}

TEST_F(UpdateInstall, AFailedStartKeepsTheDownloadForARetry) {
  const std::string script = recorder_script();
  const std::string setup = calls.download("update", "Setup.exe", script);  // not executable
  EXPECT_EQ(install(), error("Failed to start installer: Permission denied (os error 13)"));
  fs::permissions(setup, fs::perms::owner_all);
  EXPECT_EQ(install(), setup);

  calls.download("update", "update.deb", "abc");  // no xdg-open on PATH yet
  EXPECT_EQ(install(), error("Failed to start installer: No such file or directory (os error 2)"));
  tools.add("xdg-open");
  EXPECT_EQ(install(), (tools.root() / "tmp/zorvi-update/update.deb").string());
  EXPECT_EQ(tools.wait_for_runs(2).size(), 2u);
}

// Between the last chunk and the start nobody may put another file in place.
TEST_F(UpdateInstall, StartsNothingThroughALink) {
  const std::string script = recorder_script();
  const std::string setup = calls.download("update", "Setup.exe", script);
  const fs::path other = tools.root() / "other.exe";
  zv_test::write_file(other, script);
  fs::permissions(other, fs::perms::owner_all);
  fs::remove(setup);
  fs::create_symlink(other, setup);
  EXPECT_EQ(install(), error("incomplete download"));

  fs::remove(setup);
  zv_test::write_file(setup, script);
  const fs::path dir = tools.root() / "tmp/zorvi-update";
  fs::rename(dir, tools.root() / "moved");
  fs::create_directory_symlink(tools.root() / "moved", dir);
  EXPECT_EQ(install(), error("unsafe download directory"));
  EXPECT_TRUE(tools.runs().empty());
}

// The program quits a little after the start; an application that is gone by
// then is left alone (the sanitizer runs see any touch of it).
TEST_F(UpdateInstall, TheQuitAfterAStartOutlivesNoApplication) {
  tools.add("xdg-open");
  {
    DownloadCalls gone;
    const std::string deb = gone.download("update", "update.deb", "not a program");
    EXPECT_EQ(gone.outcome("zorvi_update_install"), deb);
  }
  EXPECT_EQ(tools.wait_for_runs(1).size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
}

}  // namespace
