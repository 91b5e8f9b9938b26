// The lock between real processes.
#include <gtest/gtest.h>
#include <utime.h>

#include <chrono>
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

const std::string kHelper = SIGNIN_LOCK_HELPER;

bool wait_for_file(const std::filesystem::path& p, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (std::filesystem::exists(p)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

}  // namespace

TEST(LockProcesses, ReadIncrementWriteIsSerialised) {
  TempDir tmp;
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
  EXPECT_EQ(value, kProcesses * kIterations);
  EXPECT_FALSE(std::filesystem::exists(dir / "device.lock"));
  EXPECT_FALSE(std::filesystem::exists(holder));
}

TEST(LockProcesses, WaiterGetsTheLockWhenTheHolderReleases) {
  TempDir tmp;
  const auto ready = tmp.path() / "ready";
  const pid_t pid = spawn({kHelper, "hold", tmp.path().string(), "800", ready.string()});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_for_file(ready, 5000ms));
  const auto start = Clock::now();
  auto lock = lock_store(tmp.path(), 3s);
  const auto waited = Clock::now() - start;
  ASSERT_TRUE(lock.has_value());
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

  auto busy = lock_store(tmp.path(), 200ms);
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error().kind, LockErrorKind::Busy);

  // Age the left-behind file past the 20 s takeover limit.
  const time_t past = ::time(nullptr) - 25;
  const utimbuf times{past, past};
  ASSERT_EQ(::utime(lock_path.c_str(), &times), 0);
  auto taken = lock_store(tmp.path(), 0s);
  ASSERT_TRUE(taken.has_value());
  unlock_store(*taken);
}
