// The remote-desktop engine commands with a fake engine beside this test
// program and fake `systemctl` and `pkexec` on a private PATH, for a
// remote-desktop panel address.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "build_config.h"
#include "fake_tools.h"
#include "remote/remote_desktop.h"

namespace {

namespace fs = std::filesystem;
namespace remote = zorvi::remote;
using shell::Json;
using zv_test::FakeTools;
using Args = std::vector<std::string>;

const std::string kRdPanel = std::string("https://") + build::kAppHost + "/app/remote-desktop?standalone=1";
const char* const kSystemEngines[] = {"/opt/zorvi-remote-desktop/zorviremotedesktop", "/usr/bin/zorviremotedesktop"};

fs::path own_dir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Owns the "engine" directory beside this test program. Test processes may
// run in parallel, so each holds a lock on it for its whole test.
class EngineBesideProgram {
 public:
  EngineBesideProgram() : dir_(own_dir() / "engine") {
    lock_fd_ = ::open((own_dir() / "engine.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock the engine directory");
    fs::remove_all(dir_);
  }
  ~EngineBesideProgram() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ::close(lock_fd_);  // releases the lock
  }
  fs::path dir() const { return dir_; }
  fs::path path() const { return dir_ / "zorviremotedesktop"; }
  fs::path install() {
    fs::create_directories(dir_);
    return FakeTools::install_fake("zorviremotedesktop", path());
  }

 private:
  fs::path dir_;
  int lock_fd_ = -1;
};

struct RemoteEngine : ::testing::Test {
  EngineBesideProgram engine;
  FakeTools tools;
  void SetUp() override {
    for (const char* system_engine : kSystemEngines)
      ASSERT_FALSE(fs::exists(system_engine)) << system_engine << " is installed on this machine; these tests need it absent";
    tools.add("systemctl");
    tools.add("pkexec");
  }
};

// The password is a test value, but stays out of the test output all the same.
std::string masked(const Args& args, const std::string& password) {
  std::string out;
  for (const auto& a : args) out += "[" + (a == password ? std::string("<password>") : a) + "] ";
  return out;
}

TEST_F(RemoteEngine, InfoReadsTheObjectLineAfterABanner) {
  const fs::path path = engine.install();
  ::setenv("ZV_FAKE_ENGINE_OUT",
           "ZorviRD engine 2.1 (build 77)\r\n{\"service\":true,\"id\":\"123 456 789\",\"version\":\"2.1\"}\r\n", 1);
  auto info = remote::rd_info(kRdPanel);
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(info->dump(), R"({"id":"123 456 789","installed":true,"service":true,"version":"2.1"})");

  auto runs = tools.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].tool, "zorviremotedesktop");
  EXPECT_EQ(runs[0].args, Args{"--zorvi-info"});
  EXPECT_EQ(runs[0].appdir, engine.dir().string());
  EXPECT_EQ(runs[0].stdin_target, "/dev/null");
  EXPECT_EQ(remote::find_rd_engine(), path);
}

TEST_F(RemoteEngine, InfoWithoutServiceHidesTheId) {
  engine.install();
  ::setenv("ZV_FAKE_ENGINE_OUT", "{\"service\":false,\"id\":\"123\"}\n", 1);
  auto info = remote::rd_info(kRdPanel);
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(info->dump(), R"({"id":null,"installed":true,"service":false})");
}

TEST_F(RemoteEngine, EngineOutputIsStdoutOnlyTrimmedAndMadeText) {
  const fs::path path = engine.install();
  ::setenv("ZV_FAKE_ENGINE_OUT", " \n\t hello \xFF world \n\n", 1);
  ::setenv("ZV_FAKE_STATUS", "4", 1);  // the exit status is not looked at
  auto output = remote::run_rd_engine(path, "--anything");
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_EQ(*output, "hello \uFFFD world");
}

TEST_F(RemoteEngine, NewPasswordRunsTheEngineAndDropsItsOutput) {
  engine.install();
  ::setenv("ZV_FAKE_ENGINE_OUT", "new password: 12345678\n", 1);
  auto done = remote::rd_new_password(kRdPanel);
  ASSERT_TRUE(done.has_value()) << done.error();
  auto runs = tools.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, Args{"--zorvi-new-password"});
  EXPECT_EQ(runs[0].appdir, engine.dir().string());
}

TEST_F(RemoteEngine, SetPasswordRunsPkexecWithTheEngine) {
  const fs::path path = engine.install();
  const std::string password = "\u0633\u0644\u0627\u0645 test-pw";
  ::setenv("ZV_FAKE_STATUS", "126", 1);  // a refused elevation is not reported
  auto done = remote::rd_set_password(kRdPanel, password);
  ASSERT_TRUE(done.has_value()) << done.error();
  auto runs = tools.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].tool, "pkexec");
  const Args expected = {path.string(), "--password", password};
  EXPECT_TRUE(runs[0].args == expected) << masked(runs[0].args, password);
  EXPECT_EQ(runs[0].stdout_target, zv_test::own_stdout_target());
}

TEST_F(RemoteEngine, BadPasswordRunsNothing) {
  engine.install();
  for (const std::string& password : Args{"short", "it's long enough", "say \"hello\" now", std::string(129, 'a')}) {
    auto done = remote::rd_set_password(kRdPanel, password);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), "bad password");
  }
  EXPECT_TRUE(tools.runs().empty());
}

TEST_F(RemoteEngine, StartRunsTheUserServiceWhateverItsStatus) {
  ::setenv("ZV_FAKE_STATUS", "5", 1);
  auto done = remote::rd_start(kRdPanel);
  ASSERT_TRUE(done.has_value()) << done.error();
  auto runs = tools.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].tool, "systemctl");
  EXPECT_EQ(runs[0].args, (Args{"--user", "start", "zorvi-remote-desktop.service"}));
  EXPECT_EQ(runs[0].stdout_target, zv_test::own_stdout_target());
}

TEST_F(RemoteEngine, WithoutAnEngine) {
  auto info = remote::rd_info(kRdPanel);
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_EQ(info->dump(), R"({"installed":false})");
  auto fresh = remote::rd_new_password(kRdPanel);
  ASSERT_FALSE(fresh.has_value());
  EXPECT_EQ(fresh.error(), "engine not installed");
  auto set = remote::rd_set_password(kRdPanel, "a good password");
  ASSERT_FALSE(set.has_value());
  EXPECT_EQ(set.error(), "engine not installed");
  EXPECT_TRUE(tools.runs().empty());
}

TEST_F(RemoteEngine, OnlyARegularFileIsAnEngineLinksFollowed) {
  fs::create_directories(engine.path());  // a directory of that name
  EXPECT_EQ(remote::find_rd_engine(), std::nullopt);
  fs::remove(engine.path());
  const fs::path target = FakeTools::install_fake("zorviremotedesktop", tools.root() / "real-engine");
  fs::create_symlink(target, engine.path());
  EXPECT_EQ(remote::find_rd_engine(), engine.path());
  // APPDIR names the directory of the path that was found, not the link's target.
  ASSERT_TRUE(remote::rd_info(kRdPanel).has_value());
  auto runs = tools.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].appdir, engine.dir().string());
}

TEST_F(RemoteEngine, ChildrenThatCannotStartGiveTheSystemsText) {
  engine.install();
  fs::permissions(engine.path(), fs::perms::owner_read | fs::perms::owner_write);  // not executable
  auto info = remote::rd_info(kRdPanel);
  ASSERT_FALSE(info.has_value());
  EXPECT_EQ(info.error(), "Permission denied (os error 13)");
  fs::remove(tools.bin() / "systemctl");
  auto start = remote::rd_start(kRdPanel);
  ASSERT_FALSE(start.has_value());
  EXPECT_EQ(start.error(), "No such file or directory (os error 2)");
  fs::remove(tools.bin() / "pkexec");
  auto set = remote::rd_set_password(kRdPanel, "a good password");
  ASSERT_FALSE(set.has_value());
  EXPECT_EQ(set.error(), "No such file or directory (os error 2)");
}

}  // namespace
