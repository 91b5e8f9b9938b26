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

// A path of exactly `length` bytes below `base` (which must be shorter).
fs::path path_of_length(fs::path base, size_t length) {
  while (length > base.string().size() + 201) base /= std::string(100, 'd');
  return base / std::string(length - base.string().size() - 1, 'f');
}

// Between the last chunk and the start nobody may put another file in place.
TEST_F(UpdateInstall, StartsNothingThroughALink) {
  const std::string script = recorder_script();
  const std::string setup = calls.download("update", "Setup.exe", script);
  // The link's own length is that of its target's path: the same as the
  // bytes received, so only the file-type check can refuse it.
  const fs::path other = path_of_length(tools.root(), script.size());
  fs::create_directories(other.parent_path());
  zv_test::write_file(other, script);
  fs::permissions(other, fs::perms::owner_all);
  fs::remove(setup);
  fs::create_symlink(other, setup);
  ASSERT_EQ(fs::symlink_status(setup).type(), fs::file_type::symlink);
  ASSERT_EQ(fs::read_symlink(setup).string().size(), script.size());
  EXPECT_EQ(install(), error("incomplete download"));

  fs::remove(setup);
  zv_test::write_file(setup, script);
  const fs::path dir = tools.root() / "tmp/zorvi-update";
  fs::rename(dir, tools.root() / "moved");
  fs::create_directory_symlink(tools.root() / "moved", dir);
  EXPECT_EQ(install(), error("unsafe download directory"));
  EXPECT_TRUE(tools.runs().empty());
}

// The exit that follows a started installer belongs to the application: when
// the application ends first, nothing of it runs later. (Run under valgrind by
// its own test entry, which catches any use of the ended application.)
TEST(UpdateInstallQuit, NothingRunsAfterTheApplicationEnded) {
  FakeTools tools;
  tools.add("xdg-open");
  {
    DownloadCalls calls;
    const std::string deb = calls.download("update", "update.deb", "abc");
    EXPECT_EQ(calls.outcome("zorvi_update_install"), deb);
  }
  // Past the exit's delay, with the loop running as it would in a program
  // that goes on after its application.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(tools.wait_for_runs(1).size(), 1u);
}

}  // namespace
