// The lock file within one process (real processes: integration).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

#include "shared_signin/store.h"
#include "test_env.h"

using namespace shared_signin;
using namespace std::chrono_literals;
using signin_test::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

// The inner braces close the stream before the time is set. A later flush would write the file
// again and replace the chosen age with the current time.
void make_lock_file(const std::filesystem::path& path, std::chrono::seconds age) {
  { std::ofstream(path) << "999999\n"; }
  const auto when = std::filesystem::file_time_type::clock::now() - age;
  std::filesystem::last_write_time(path, when);
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// File times follow the wall clock, hence CLOCK_REALTIME rather than the steady clock used for
// waits. The nanosecond part may be negative and still adds up: now 10 s + 100 ns against 9 s +
// 900 ns gives 1 s - 800 ns.
std::chrono::nanoseconds age_of(const std::filesystem::path& path) {
  struct stat st{};
  // A missing file counts as infinitely old, so it fails a "younger than" check instead of passing
  // it.
  if (::stat(path.c_str(), &st) != 0) return std::chrono::nanoseconds::max();
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::chrono::seconds(now.tv_sec - st.st_mtim.tv_sec) + std::chrono::nanoseconds(now.tv_nsec - st.st_mtim.tv_nsec);
}

// Linux lists one directory entry per thread of the process here.
std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

}  // namespace

TEST(Lock, TakesAndReleases) {
  TempDir tmp;
  const auto dir = tmp.path() / "store";
  auto lock = lock_store(dir, 3s);
  ASSERT_TRUE(lock.has_value());
  EXPECT_TRUE(lock->held);
  EXPECT_EQ(lock->path, dir / "device.lock");
  // The holder writes its process id and a newline, which lets other tests tell a retaken lock
  // from the "999999" of make_lock_file.
  EXPECT_EQ(read_file(lock->path), std::to_string(::getpid()) + "\n");
  unlock_store(*lock);
  EXPECT_FALSE(lock->held);
  EXPECT_FALSE(std::filesystem::exists(dir / "device.lock"));
}

// Only the last directory gets 0700, while a parent made on the way gets the ordinary mode.
TEST(Lock, CreatesDirectoryWithMode0700AndLockFile0666) {
  TempDir tmp;
  const auto dir = tmp.path() / "x" / "y";
  // The umask belongs to the whole process. It is zero just for this call, so the modes seen are
  // the modes asked for, and it is put back before an ASSERT can leave the test.
  const mode_t old = ::umask(0);
  auto lock = lock_store(dir, 0s);
  ::umask(old);
  ASSERT_TRUE(lock.has_value());
  struct stat st{};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(lock->path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  ASSERT_EQ(::stat((tmp.path() / "x").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777u);  // parents keep 0777 before the umask
  unlock_store(*lock);
}

// Releasing clears "held" even when the file is already gone, and that flag makes the second
// release a no-op.
TEST(Lock, UnlockTwiceAndOnVanishedFile) {
  TempDir tmp;
  auto lock = lock_store(tmp.path(), 0s);
  ASSERT_TRUE(lock.has_value());
  std::filesystem::remove(lock->path);
  unlock_store(*lock);
  EXPECT_FALSE(lock->held);
  unlock_store(*lock);
  StoreLock never_held{tmp.path() / "device.lock", false};
  { std::ofstream(never_held.path) << "1\n"; }
  unlock_store(never_held);  // not held: the file stays
  EXPECT_TRUE(std::filesystem::exists(never_held.path));
}

// A zero timeout rules out waiting, not takeover: at 25 s the file is past the 20 s limit, and its
// text changes from "999999" to this process's id.
TEST(Lock, StaleLockIsTakenOverAtOnceEvenWithZeroTimeout) {
  TempDir tmp;
  make_lock_file(tmp.path() / "device.lock", 25s);
  const auto start = Clock::now();
  auto lock = lock_store(tmp.path(), 0s);
  EXPECT_LT(Clock::now() - start, 200ms);
  ASSERT_TRUE(lock.has_value());
  EXPECT_EQ(read_file(lock->path), std::to_string(::getpid()) + "\n");
  unlock_store(*lock);
}

// The file is left alone, since a caller that gives up must not remove another holder's lock.
TEST(Lock, FreshLockWithZeroTimeoutIsBusyAfterOneAttempt) {
  TempDir tmp;
  make_lock_file(tmp.path() / "device.lock", 1s);
  const auto start = Clock::now();
  auto lock = lock_store(tmp.path(), 0s);
  EXPECT_LT(Clock::now() - start, 200ms);
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().kind, LockErrorKind::Busy);
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "device.lock"));
}

TEST(Lock, FreshLockIsBusyAfterAboutTheTimeout) {
  TempDir tmp;
  make_lock_file(tmp.path() / "device.lock", 1s);
  const auto start = Clock::now();
  auto lock = lock_store(tmp.path(), 3s);
  const auto waited = Clock::now() - start;
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().kind, LockErrorKind::Busy);
  // The lower bound shows that the full timeout is used before giving up; the upper one allows
  // under a second of overshoot.
  EXPECT_GE(waited, 3s);
  EXPECT_LT(waited, 4s);
  EXPECT_EQ(read_file(tmp.path() / "device.lock"), "999999\n");  // left in place
}

// The short timeout matters: 19 s plus 100 ms of waiting is 19.1 s, still below the limit. A wait
// of over a second would let the file turn stale during the call.
TEST(Lock, LockNineteenSecondsOldIsNotStale) {
  TempDir tmp;
  make_lock_file(tmp.path() / "device.lock", 19s);
  auto lock = lock_store(tmp.path(), 100ms);
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().kind, LockErrorKind::Busy);
}

// A time one hour ahead gives a negative age, which can never exceed the limit, so the lock reads
// as fresh.
TEST(Lock, FutureModificationTimeIsNeverStale) {
  TempDir tmp;
  const auto path = tmp.path() / "device.lock";
  { std::ofstream(path) << "1\n"; }
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  auto lock = lock_store(tmp.path(), 100ms);
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().kind, LockErrorKind::Busy);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(Lock, ReleasedByAnotherHolderWhileWaiting) {
  TempDir tmp;
  auto first = lock_store(tmp.path(), 0s);
  ASSERT_TRUE(first.has_value());
  // The thread uses "first" by reference, so "first" must outlive it.
  std::thread releaser([&] {
    std::this_thread::sleep_for(300ms);
    unlock_store(*first);
  });
  const auto start = Clock::now();
  auto second = lock_store(tmp.path(), 3s);  // a second lock in one process waits too
  const auto waited = Clock::now() - start;
  // Join comes before the ASSERT, because a failing ASSERT returns from the test and destroying a
  // thread that is still joinable ends the process.
  releaser.join();
  ASSERT_TRUE(second.has_value());
  // The bound is below the 300 ms sleep because the thread may start sleeping before "start" is
  // read.
  EXPECT_GE(waited, 250ms);
  EXPECT_LT(waited, 1500ms);
  unlock_store(*second);
}

// A regular file stands where a parent directory is needed, so the store directory cannot be made.
// That is reported as Io, not as Busy, and the text carries the system's error.
TEST(Lock, DirectoryThatCannotBeCreatedIsIo) {
  TempDir tmp;
  { std::ofstream(tmp.path() / "file") << "x"; }
  auto lock = lock_store(tmp.path() / "file" / "store", 3s);
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().kind, LockErrorKind::Io);
  EXPECT_NE(lock.error().text.find("os error"), std::string::npos) << lock.error().text;
}

TEST(Lock, LockPathThatIsADirectoryCannotBeTaken) {
  TempDir tmp;
  // A directory under the lock's name exists: exclusive creation fails with
  // EEXIST, so this is a fresh lock that never goes away.
  std::filesystem::create_directory(tmp.path() / "device.lock");
  // The directory was made just now, so its age stays far below the takeover limit during this
  // wait.
  auto lock = lock_store(tmp.path(), 100ms);
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().kind, LockErrorKind::Busy);
}

// The rule is tested as a plain function, since one nanosecond past the limit cannot be staged
// with a real file.
TEST(Lock, StalenessBoundaryIsStrictlyMoreThanTwentySeconds) {
  EXPECT_FALSE(lock_is_stale(20s));
  EXPECT_TRUE(lock_is_stale(20s + 1ns));
  EXPECT_FALSE(lock_is_stale(-5s));  // modification time in the future
  EXPECT_TRUE(lock_is_stale(25s));
}

TEST(LockGuard, ReleasesOnScopeExit) {
  TempDir tmp;
  {
    auto lock = lock_store(tmp.path(), 0s);
    ASSERT_TRUE(lock.has_value());
    // The guard takes over the lock by move and releases it at the closing brace, so nothing here
    // calls unlock_store.
    StoreLockGuard guard(std::move(*lock));
    EXPECT_TRUE(std::filesystem::exists(tmp.path() / "device.lock"));
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "device.lock"));
}

// A holder that works longer than the takeover limit keeps its lock: the
// file never looks old while the guard holds it.
TEST(LockGuard, KeepsItsLockFileFreshWhileHeld) {
  TempDir tmp;
  auto lock = lock_store(tmp.path(), 0s);
  ASSERT_TRUE(lock.has_value());
  StoreLockGuard guard(std::move(*lock));
  const auto path = tmp.path() / "device.lock";
  std::chrono::nanoseconds oldest{0};
  // No LockKeepFresh is passed, so this runs with the guard's default timing. An untouched file
  // would reach an age of about 5 s in this loop, well over the 3500 ms bound, while the 100 ms
  // samples catch the oldest moment between touches.
  const auto end = Clock::now() + 5s;
  while (Clock::now() < end) {
    oldest = std::max(oldest, age_of(path));
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_LT(oldest, 3500ms);
  EXPECT_EQ(read_file(path), std::to_string(::getpid()) + "\n");  // only the time changes
}

TEST(LockGuard, StopsTouchingWhenReleasedAndLeavesNoThread) {
  TempDir tmp;
  const auto path = tmp.path() / "device.lock";
  // A sanitizer's helper thread starts with the first thread a process makes:
  // make one first, so the count below sees only the guard's.
  std::thread([] {}).join();
  const std::size_t threads_before = thread_count();
  auto lock = lock_store(tmp.path(), 0s);
  ASSERT_TRUE(lock.has_value());
  // The first value is the pause between touches, the second how long touching goes on. At 20 ms,
  // the 100 ms sleep leaves room for several touches before the release.
  StoreLockGuard guard(std::move(*lock), LockKeepFresh{20ms, 10s});
  std::this_thread::sleep_for(100ms);
  guard.unlock();
  // The count is read right after unlock, so the guard's thread must have ended by the time unlock
  // returns.
  EXPECT_EQ(thread_count(), threads_before);
  EXPECT_FALSE(guard.lock().held);
  // Several touch intervals pass here, enough for a leftover touch to show itself.
  std::this_thread::sleep_for(150ms);
  EXPECT_FALSE(std::filesystem::exists(path));  // no touch recreated it
  guard.unlock();  // a second release does nothing
}

// The path alone does not prove ownership. If the guard touched whatever file sits there, it would
// keep another holder's stale lock alive and block its takeover.
TEST(LockGuard, NeverTouchesAFileThatReplacedItsLock) {
  TempDir tmp;
  const auto path = tmp.path() / "device.lock";
  auto lock = lock_store(tmp.path(), 0s);
  ASSERT_TRUE(lock.has_value());
  StoreLockGuard guard(std::move(*lock), LockKeepFresh{20ms, 10s});
  // Taken over meanwhile: removed, then left behind by someone else long ago.
  std::filesystem::remove(path);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(std::filesystem::exists(path));
  make_lock_file(path, 25s);
  // With a touch every 20 ms, a guard that mistook this file for its own would bring its age down
  // from 25 s to almost nothing.
  std::this_thread::sleep_for(150ms);
  EXPECT_GT(age_of(path), 24s);
}

TEST(LockGuard, StopsKeepingFreshAfterItsLimit) {
  TempDir tmp;
  const auto path = tmp.path() / "device.lock";
  auto lock = lock_store(tmp.path(), 0s);
  ASSERT_TRUE(lock.has_value());
  // Touching ends after 200 ms. At 100 ms the file is still renewed, so its age stays under 80 ms.
  // At about 800 ms the last touch lies some 600 ms back, which clears the 400 ms check.
  StoreLockGuard guard(std::move(*lock), LockKeepFresh{20ms, 200ms});
  std::this_thread::sleep_for(100ms);
  EXPECT_LT(age_of(path), 80ms);
  std::this_thread::sleep_for(700ms);
  EXPECT_GT(age_of(path), 400ms);  // a wedged holder's lock ages and can be taken over
  EXPECT_TRUE(std::filesystem::exists(path));
}
