// The lock between real processes.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include "shared_signin/store.h"
#include "test_spawn.h"
#include "test_env.h"

using namespace shared_signin;
using namespace std::chrono_literals;
using signin_test::spawn;
using signin_test::TempDir;
using signin_test::wait_for;
using Clock = std::chrono::steady_clock;

namespace {

// The build must define this macro. The path is passed as the first argument, which is also the
// file that spawn and execv run.
const std::string kHelper = SIGNIN_LOCK_HELPER;

// Polls every 5 ms and looks only at existence, so true does not mean that the content has been
// written yet.
bool wait_for_file(const std::filesystem::path& p, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (std::filesystem::exists(p)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Moves the access and modification times back, so a test gets a stale lock without waiting for
// one. The function has to return void because ASSERT_EQ returns on failure, and that return ends
// only this helper, not the calling test.
void age_lock_file(const std::filesystem::path& path, int seconds) {
  const time_t past = ::time(nullptr) - seconds;
  const utimbuf times{past, past};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Reads the realtime clock because the helper's race mode sleeps until an absolute time on that
// clock; a steady_clock value would not match it.
std::int64_t wall_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct RaceFigures {
  int trials_with_two_holders = 0;
  int trials_without_holder = 0;
};

// Each trial: a lock file 25 s old, and `processes` helpers that all try the
// lock at the same wall-clock instant, each holding it a while when taken.
RaceFigures race_stale_takeovers(int processes, int trials) {
  RaceFigures figures;
  for (int trial = 0; trial < trials; ++trial) {
    TempDir tmp;
    const auto lock_path = tmp.path() / "device.lock";
    { std::ofstream(lock_path) << "999999\n"; }
    age_lock_file(lock_path, 25);
    const auto holder = tmp.path() / "holder";
    // The 150 ms lead leaves time to spawn the helpers before the common start. One that gets
    // there late does not sleep and tries the lock at once.
    const std::string start = std::to_string(wall_ns() + 150'000'000);
    std::vector<pid_t> pids;
    for (int i = 0; i < processes; ++i) {
      const pid_t pid = spawn({kHelper, "race", tmp.path().string(), start, "100", holder.string()});
      EXPECT_GT(pid, 0);
      if (pid > 0) pids.push_back(pid);
    }
    // Two holders at once show as a helper that found HOLDER already there
    // (exit 4); one that came late and took the lock after its release
    // (two exits 0) is no fault.
    int held = 0;
    bool overlap = false;
    for (const pid_t pid : pids) {
      const int code = wait_for(pid);
      EXPECT_TRUE(code == 0 || code == 1 || code == 4) << "helper exit " << code;
      // Exit 4 counts as held, since that helper had already obtained the lock when it found
      // HOLDER. Codes 0, 4 and 1 give held 2 and overlap true, so the trial raises only
      // trials_with_two_holders.
      held += code == 0 || code == 4;
      overlap = overlap || code == 4;
    }
    if (overlap) ++figures.trials_with_two_holders;
    if (held == 0) ++figures.trials_without_holder;
  }
  return figures;
}

// Runs the helper as a user that may not write `dir`: as root, the helper
// drops to nobody (root may write anywhere); otherwise `dir` is made
// read-only. The exit code, or -1 when it did not end within `limit`
// (then it is killed).
int run_helper_unable_to_write(const std::filesystem::path& dir, const std::vector<std::string>& args,
                               std::chrono::milliseconds limit) {
  const bool root = ::geteuid() == 0;
  // Mode 0555 keeps reading and traversal, so the helper can still see the lock file but can
  // neither remove it nor create another.
  if (!root) std::filesystem::permissions(dir, std::filesystem::perms(0555));
  std::vector<char*> argv;
  // The pointers borrow from args, and the array is built before the fork so that the child has
  // only to drop its rights and exec.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The groups and the group id go first, because after setuid the process may no longer change
    // them. Exit 90 marks a failed drop and 91 a failed exec, so neither is mistaken for a result
    // of the helper.
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    ::execv(argv[0], argv.data());
    ::_exit(91);
  }
  if (pid < 0) return -2;
  const auto end = Clock::now() + limit;
  int status = 0;
  // WNOHANG returns 0 while the child still runs, which lets the loop enforce the limit itself.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      if (!root) std::filesystem::permissions(dir, std::filesystem::perms(0755));
      return -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  if (!root) std::filesystem::permissions(dir, std::filesystem::perms(0755));
  // Death by a signal maps above 128: SIGSEGV, number 11, gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(LockProcesses, StaleLockThatCannotBeRemovedIsBusyAfterTheWait) {
  TempDir tmp;
  // Reachable and readable for everyone, writable only by its owner.
  std::filesystem::permissions(tmp.path(), std::filesystem::perms(0755));
  const auto dir = tmp.path() / "store";
  std::filesystem::create_directory(dir);
  std::filesystem::permissions(dir, std::filesystem::perms(0755));
  const auto lock_path = dir / "device.lock";
  { std::ofstream(lock_path) << "999999\n"; }
  std::filesystem::permissions(lock_path, std::filesystem::perms(0644));
  age_lock_file(lock_path, 25);

  const auto start = Clock::now();
  const int code = run_helper_unable_to_write(dir, {kHelper, "try", dir.string(), "300"}, 10s);
  const auto took = Clock::now() - start;
  ASSERT_NE(code, -1) << "the helper kept retrying the takeover";
  EXPECT_EQ(code, 1);  // busy
  // The lower bound shows that the helper used its whole 300 ms wait, and the upper one that it
  // stopped by itself, well before the 10 s kill.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 3s);
  EXPECT_TRUE(std::filesystem::exists(lock_path));
}

TEST(LockProcesses, RacingTakeoversOfAStaleLockLeaveOneHolder) {
  // A trial without a holder is a failure too: the file is 25 s old, so at least one of the 16
  // must manage the takeover.
  const RaceFigures f = race_stale_takeovers(16, 40);
  EXPECT_EQ(f.trials_with_two_holders, 0);
  EXPECT_EQ(f.trials_without_holder, 0);
}

// Figures, not a check: run with --gtest_also_run_disabled_tests.
TEST(LockProcesses, DISABLED_RacingTakeoverFigures) {
  for (const int n : {2, 4, 8, 16}) {
    const RaceFigures f = race_stale_takeovers(n, 40);
    std::printf("%2d processes, 40 trials: %d with two holders, %d with none\n", n, f.trials_with_two_holders,
                f.trials_without_holder);
  }
}

TEST(LockProcesses, ReadIncrementWriteIsSerialised) {
  TempDir tmp;
  // The test does not create this directory; that is left to the lock_store calls in the helpers.
  const auto dir = tmp.path() / "store";
  const auto counter = tmp.path() / "counter";
  const auto holder = tmp.path() / "holder";
  { std::ofstream(counter) << "0\n"; }
  constexpr int kProcesses = 8;
  constexpr int kIterations = 25;
  std::vector<pid_t> pids;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = spawn({kHelper, "contend", dir.string(), counter.string(), holder.string(),
                             std::to_string(kIterations)});
    ASSERT_GT(pid, 0);
    pids.push_back(pid);
  }
  for (const pid_t pid : pids) EXPECT_EQ(wait_for(pid), 0);
  long value = 0;
  std::ifstream(counter) >> value;
  // Eight processes with 25 rounds each must reach 200. Two helpers that read the same value would
  // write the same successor, and the total would fall short.
  EXPECT_EQ(value, kProcesses * kIterations);
  EXPECT_FALSE(std::filesystem::exists(dir / "device.lock"));
  EXPECT_FALSE(std::filesystem::exists(holder));
}

TEST(LockProcesses, WaiterGetsTheLockWhenTheHolderReleases) {
  TempDir tmp;
  const auto ready = tmp.path() / "ready";
  const pid_t pid = spawn({kHelper, "hold", tmp.path().string(), "800", ready.string()});
  ASSERT_GT(pid, 0);
  // The helper creates this file only after taking the lock, so the lock_store call below is sure
  // to meet a held lock.
  ASSERT_TRUE(wait_for_file(ready, 5000ms));
  const auto start = Clock::now();
  auto lock = lock_store(tmp.path(), 3s);
  const auto waited = Clock::now() - start;
  ASSERT_TRUE(lock.has_value());
  // Part of the 800 ms hold may pass before the wait starts, so 500 ms is enough here. Staying
  // under 2500 ms shows that the release, not the 3 s limit, ended the wait.
  EXPECT_GE(waited, 500ms);
  EXPECT_LT(waited, 2500ms);
  unlock_store(*lock);
  EXPECT_EQ(wait_for(pid), 0);
}

TEST(LockProcesses, LeftBehindLockIsBusyUntilStaleThenTakenOver) {
  TempDir tmp;
  const auto ready = tmp.path() / "ready";
  const pid_t pid = spawn({kHelper, "hold", tmp.path().string(), "0", ready.string(), "--no-unlock"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_for(pid), 0);
  const auto lock_path = tmp.path() / "device.lock";
  ASSERT_TRUE(std::filesystem::exists(lock_path));

  // The process that made the file has already exited, yet its fresh lock still counts as busy:
  // the age of the file decides, not whether its owner lives.
  auto busy = lock_store(tmp.path(), 200ms);
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error().kind, LockErrorKind::Busy);

  // Age the left-behind file past the 20 s takeover limit.
  const time_t past = ::time(nullptr) - 25;
  const utimbuf times{past, past};
  ASSERT_EQ(::utime(lock_path.c_str(), &times), 0);
  // With a wait of zero the takeover has to succeed without waiting for a release.
  auto taken = lock_store(tmp.path(), 0s);
  ASSERT_TRUE(taken.has_value());
  unlock_store(*taken);
}
