// Child processes, started for real.
#include "shell/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using shell::Command;
using shell::Stdio;

namespace {

Command sh(std::string script) {
  Command cmd;
  cmd.program = "/bin/sh";
  cmd.args = {"-c", std::move(script)};
  cmd.stdout_mode = Stdio::capture;
  cmd.stderr_mode = Stdio::capture;
  return cmd;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zv-process-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

  fs::path write(const std::string& name, const std::string& text, fs::perms perms) const {
    fs::path file = path_ / name;
    std::ofstream(file) << text;
    fs::permissions(file, perms);
    return file;
  }

 private:
  fs::path path_;
};

// Descriptors of this process that a child would inherit (no close-on-exec).
std::set<int> inheritable_fds() {
  std::set<int> fds;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fds.insert(fd);
  }
  return fds;
}

// The process state letter from /proc, or nothing once the pid is gone.
std::optional<char> process_state(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
  return line[close + 2];
}

}  // namespace

TEST(Process, CapturesOutputAndExitCode) {
  Command echo;
  echo.program = "/bin/echo";
  echo.args = {"hello", "two words"};
  echo.stdout_mode = Stdio::capture;
  auto out = shell::run(echo);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->stdout_text, "hello two words\n");
  EXPECT_EQ(out->status, 0);
  EXPECT_TRUE(out->success());

  auto failed = shell::run(sh("echo oops >&2; exit 3"));
  ASSERT_TRUE(failed) << failed.error();
  EXPECT_EQ(failed->status, 3);
  EXPECT_EQ(failed->signal, 0);
  EXPECT_EQ(failed->stderr_text, "oops\n");
  EXPECT_TRUE(failed->stdout_text.empty());
  EXPECT_FALSE(failed->success());
}

TEST(Process, ArgumentsReachTheChildUnchanged) {
  // No shell in between: quotes, blanks and `$` are plain bytes.
  Command cmd = sh("for a in \"$@\"; do printf '[%s]' \"$a\"; done");
  cmd.args.insert(cmd.args.end(), {"name", "a b", "$HOME", "'q'", ""});
  auto out = shell::run(cmd);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->stdout_text, "[a b][$HOME]['q'][]");
}

TEST(Process, ReportsTheEndingSignal) {
  auto out = shell::run(sh("kill -TERM $$"));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->status, -1);
  EXPECT_EQ(out->signal, SIGTERM);
  EXPECT_FALSE(out->success());
}

TEST(Process, StartFailuresAreTheSystemsText) {
  TempDir dir;
  fs::path not_executable = dir.write("plain.txt", "#!/bin/sh\necho hi\n",
                                      fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::string name;
    Command cmd;
    std::string error;
  };
  Command missing_path;
  missing_path.program = (dir.path() / "no-such-program").string();
  Command missing_name;
  missing_name.program = "zv-no-such-program-anywhere";
  Command denied;
  denied.program = not_executable.string();
  // Found on PATH, but only as a file that cannot be run.
  Command denied_name;
  denied_name.program = not_executable.filename().string();
  denied_name.env_set = {{"PATH", dir.path().string()}};
  Command empty_name;
  empty_name.program = "";
  Command bad_cwd;
  bad_cwd.program = "/bin/true";
  bad_cwd.cwd = (dir.path() / "no-such-dir").string();
  const Case cases[] = {
      {"missing path", missing_path, "No such file or directory (os error 2)"},
      {"missing name", missing_name, "No such file or directory (os error 2)"},
      {"not executable", denied, "Permission denied (os error 13)"},
      {"not executable on PATH", denied_name, "Permission denied (os error 13)"},
      {"empty name", empty_name, "No such file or directory (os error 2)"},
      {"missing cwd", bad_cwd, "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = shell::run(c.cmd);
    ASSERT_FALSE(out) << "exit code " << out->status;
    EXPECT_EQ(out.error(), c.error);
    auto detached = shell::spawn_detached(c.cmd);
    ASSERT_FALSE(detached);
    EXPECT_EQ(detached.error(), c.error);
  }
}

TEST(Process, OsErrorText) {
  EXPECT_EQ(shell::os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(shell::os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(Process, LargeOutputOnBothStreamsDoesNotDeadlock) {
  // Each stream gets far more than a pipe holds, alternately, so reading one
  // stream to its end before the other would leave the child stuck. The run
  // happens on its own thread so that a stuck run fails here instead of
  // hanging the suite; the bound is a deadlock guard, not a speed limit.
  auto promise = std::make_shared<std::promise<std::expected<shell::Output, std::string>>>();
  auto result = promise->get_future();
  std::thread([promise] {
    promise->set_value(shell::run(sh("head -c 1000000 /dev/zero | tr '\\0' e >&2;"
                                     "head -c 1500000 /dev/zero | tr '\\0' o;"
                                     "head -c 500000 /dev/zero | tr '\\0' E >&2")));
  }).detach();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "run() is stuck";
  auto out = result.get();
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->status, 0);
  EXPECT_EQ(out->stdout_text, std::string(1500000, 'o'));
  EXPECT_EQ(out->stderr_text, std::string(1000000, 'e') + std::string(500000, 'E'));
}

TEST(ProcessDeathTest, CapturesWhenOurOwnStdioIsClosed) {
  // With descriptors 0 and 1 closed, new pipes land on them. The child must
  // still get its streams, also when setting up one stream (stdout onto
  // /dev/null) reuses the number the other stream's pipe had.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        close(0);
        close(1);
        auto both = shell::run(sh("echo out; echo err >&2"));
        Command err_only = sh("echo out; echo err >&2");
        err_only.stdout_mode = Stdio::null;
        auto err = shell::run(err_only);
        bool ok = both && both->stdout_text == "out\n" && both->stderr_text == "err\n" && err &&
                  err->stderr_text == "err\n";
        _exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Process, EnvironmentIsInheritedWithAdditions) {
  setenv("ZV_TEST_INHERITED", "from parent", 1);
  setenv("ZV_TEST_OVERRIDDEN", "old", 1);
  Command cmd = sh("printf '%s|%s|%s' \"$ZV_TEST_INHERITED\" \"$ZV_TEST_OVERRIDDEN\" \"$ZV_TEST_ADDED\"");
  cmd.env_set = {{"ZV_TEST_OVERRIDDEN", "new"}, {"ZV_TEST_ADDED", "a=b c"}};
  auto out = shell::run(cmd);
  unsetenv("ZV_TEST_INHERITED");
  unsetenv("ZV_TEST_OVERRIDDEN");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->stdout_text, "from parent|new|a=b c");
}

TEST(Process, AnOverriddenVariableReachesTheChildOnce) {
  setenv("ZV_TEST_OVERRIDDEN", "old", 1);
  Command cmd;
  cmd.program = "/usr/bin/env";
  cmd.env_set = {{"ZV_TEST_OVERRIDDEN", "new"}};
  cmd.stdout_mode = Stdio::capture;
  auto out = shell::run(cmd);
  unsetenv("ZV_TEST_OVERRIDDEN");
  ASSERT_TRUE(out) << out.error();
  std::istringstream lines(out->stdout_text);
  std::vector<std::string> seen;
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("ZV_TEST_OVERRIDDEN=")) seen.push_back(line);
  EXPECT_EQ(seen, std::vector<std::string>{"ZV_TEST_OVERRIDDEN=new"});
}

// The search execvp makes: no PATH means the system's directories, and an
// empty entry means the current directory.
TEST(Process, PathSearchWithoutPathAndWithAnEmptyEntry) {
  const char* saved = std::getenv("PATH");
  std::string saved_path = saved ? saved : "";
  unsetenv("PATH");
  Command unset;
  unset.program = "sh";
  unset.args = {"-c", "exit 7"};
  auto without_path = shell::run(unset);
  setenv("PATH", saved_path.c_str(), 1);
  ASSERT_TRUE(without_path) << without_path.error();
  EXPECT_EQ(without_path->status, 7);

  TempDir dir;
  dir.write("zv-here", "#!/bin/sh\necho here\n", fs::perms::owner_all);
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  Command here;
  here.program = "zv-here";
  here.env_set = {{"PATH", "/nonexistent:"}};
  here.stdout_mode = Stdio::capture;
  auto out = shell::run(here);
  fs::current_path(before);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->stdout_text, "here\n");
}

// The child starts with no blocked signals and SIGPIPE at its default,
// whatever the starting thread blocks or ignores.
TEST(Process, ChildStartsWithDefaultSignals) {
  sigset_t block, saved_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &block, &saved_mask);
  auto saved_pipe = signal(SIGPIPE, SIG_IGN);
  Command cmd;
  cmd.program = "/bin/grep";
  cmd.args = {"-E", "^Sig(Blk|Ign):", "/proc/self/status"};
  cmd.stdout_mode = Stdio::capture;
  auto out = shell::run(cmd);
  signal(SIGPIPE, saved_pipe);
  pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
  ASSERT_TRUE(out) << out.error();
  std::istringstream lines(out->stdout_text);
  for (std::string line; std::getline(lines, line);) {
    const unsigned long long mask = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    if (line.starts_with("SigBlk")) EXPECT_EQ(mask, 0u) << line;
    if (line.starts_with("SigIgn")) EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << line;
  }
  EXPECT_NE(out->stdout_text.find("SigIgn"), std::string::npos) << out->stdout_text;
}

TEST(Process, ProgramIsLookedUpInTheChildsPath) {
  TempDir dir;
  dir.write("zv-fake-tool", "#!/bin/sh\necho fake \"$1\"\n", fs::perms::owner_all);
  Command cmd;
  cmd.program = "zv-fake-tool";
  cmd.args = {"ran"};
  cmd.env_set = {{"PATH", dir.path().string() + ":/usr/bin:/bin"}};
  cmd.stdout_mode = Stdio::capture;
  auto out = shell::run(cmd);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->stdout_text, "fake ran\n");
}

TEST(Process, RunsInTheGivenDirectory) {
  TempDir dir;
  Command cmd;
  cmd.program = "pwd";
  cmd.cwd = dir.path().string();
  cmd.stdout_mode = Stdio::capture;
  auto out = shell::run(cmd);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(fs::canonical(out->stdout_text.substr(0, out->stdout_text.size() - 1)), fs::canonical(dir.path()));
}

TEST(Process, NullAndCapturedStdinReadEndOfFile) {
  for (Stdio mode : {Stdio::null, Stdio::capture}) {
    Command cmd = sh("cat; echo done");
    cmd.stdin_mode = mode;
    auto out = shell::run(cmd);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->stdout_text, "done\n");
  }
}

TEST(Process, NullOutputIsDiscarded) {
  // The child writes to /dev/null without error and nothing is captured.
  Command cmd = sh("echo gone || exit 9; echo gone too >&2 || exit 9");
  cmd.stdout_mode = Stdio::null;
  cmd.stderr_mode = Stdio::null;
  auto out = shell::run(cmd);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->status, 0);
  EXPECT_TRUE(out->stdout_text.empty());
  EXPECT_TRUE(out->stderr_text.empty());
}

TEST(Process, ChildInheritsNoPipeOfOurs) {
  // Descriptors 3 and up in the child are only those this process leaves
  // inheritable on purpose; the capture pipes are not among them. The shell
  // lists its own descriptors while `ls` runs as its child.
  std::set<int> allowed = inheritable_fds();
  auto out = shell::run(sh("ls /proc/$$/fd; true"));
  ASSERT_TRUE(out) << out.error();
  std::istringstream names(out->stdout_text);
  for (std::string name; names >> name;) {
    int fd = std::stoi(name);
    if (fd > 2) {
      EXPECT_TRUE(allowed.contains(fd)) << "child holds descriptor " << fd;
    }
  }
}

TEST(Process, DetachedChildIsReaped) {
  TempDir dir;
  fs::path marker = dir.path() / "ran";
  Command cmd = sh("touch '" + marker.string() + "'");
  auto pid = shell::spawn_detached(cmd);
  ASSERT_TRUE(pid) << pid.error();
  ASSERT_GT(*pid, 0);

  // Once the child has run, its pid must vanish from /proc rather than
  // linger as a zombie ('Z').
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::optional<char> state = process_state(*pid);
  while (state && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state = process_state(*pid);
  }
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_FALSE(state) << "pid " << *pid << " still present in state " << *state;
}

TEST(Process, FindInPath) {
  TempDir dir;
  dir.write("zv-tool", "#!/bin/sh\n", fs::perms::owner_all);
  dir.write("zv-plain", "data\n", fs::perms::owner_read);
  fs::create_directory(dir.path() / "zv-dir");

  const char* saved = std::getenv("PATH");
  std::string saved_path = saved ? saved : "";
  setenv("PATH", ("/nonexistent:" + dir.path().string()).c_str(), 1);
  auto tool = shell::find_in_path("zv-tool");
  auto plain = shell::find_in_path("zv-plain");
  auto directory = shell::find_in_path("zv-dir");
  auto missing = shell::find_in_path("zv-missing");
  auto empty = shell::find_in_path("");
  setenv("PATH", saved_path.c_str(), 1);

  EXPECT_EQ(tool, (dir.path() / "zv-tool").string());
  EXPECT_EQ(plain, std::nullopt);
  EXPECT_EQ(directory, std::nullopt);
  EXPECT_EQ(missing, std::nullopt);
  EXPECT_EQ(empty, std::nullopt);
  // A name with a slash is taken as it is.
  EXPECT_EQ(shell::find_in_path("/bin/sh"), "/bin/sh");
  EXPECT_EQ(shell::find_in_path((dir.path() / "zv-plain").string()), std::nullopt);
}
