// The cross-process lock file "device.lock".
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "fs_util.h"
#include "shared_signin/store.h"
#include "shared_signin/text.h"

namespace shared_signin {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::nanoseconds age_of(const struct stat& st) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto to_ns = [](const timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  return to_ns(now) - to_ns(st.st_mtim);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What the waiter does after a takeover attempt.
enum class Next {
  Retry,  // the file is gone (removed or replaced): try the exclusive creation at once
  Wait,   // a fresh lock, one that cannot be removed, or another waiter taking it over
};

// When the stale file cannot be removed (a directory the caller may not
// write, another user's file in a sticky directory), the waiter waits out its
// timeout instead of spinning on it forever.
Next remove_stale(const std::filesystem::path& path) {
  return (::unlink(path.c_str()) == 0 || errno == ENOENT) ? Next::Retry : Next::Wait;
}

// Removes the lock file only while it is still the very file that was found
// stale. Two waiters that both saw the old file stale must not both remove
// "it": the slower one would remove the fresh lock that the faster one has
// just created, and both would hold the lock. So the stale file is judged
// through an open descriptor, and removed under an exclusive flock on that
// file (the takeover guard) after checking that the path still names it.
// The lock file's name, content and timestamps stay as every program of the
// family expects; the flock is only seen by other takeovers.
Next take_over_if_stale(const std::filesystem::path& path) {
  // O_NONBLOCK: a FIFO under the lock's name must not hang the waiter.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return Next::Retry;
    // Not readable (another user's file, say): judged by its path alone, as
    // a program of the family without the guard would.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !lock_is_stale(age_of(st))) return Next::Wait;
    return remove_stale(path);
  }
  const FdCloser closer{fd};
  struct stat found{};
  // Unreadable metadata, or a modification time in the future, is a fresh lock.
  if (::fstat(fd, &found) != 0 || !lock_is_stale(age_of(found))) return Next::Wait;
  // Held only for the few calls below. Busy means another waiter is taking
  // this file over right now: it wins, and this one waits like any other.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Next::Wait;
  struct stat current{};
  if (::stat(path.c_str(), &current) != 0) return errno == ENOENT ? Next::Retry : Next::Wait;
  if (!same_file(found, current)) return Next::Retry;  // already replaced by a new lock
  // Its holder may have come back to life and touched it meanwhile.
  if (::fstat(fd, &found) != 0 || !lock_is_stale(age_of(found))) return Next::Wait;
  return remove_stale(path);
}

}  // namespace

bool lock_is_stale(std::chrono::nanoseconds age) { return age > kLockStaleAfter; }

std::expected<StoreLock, LockError> lock_store(const std::filesystem::path& dir,
                                               std::chrono::nanoseconds timeout) {
  if (const int err = create_dir_all(dir)) {
    return std::unexpected(LockError{LockErrorKind::Io, os_error_text(err)});
  }
  (void)::chmod(dir.c_str(), 0700);

  const std::filesystem::path path = dir / kLockFileName;
  const auto started = Clock::now();
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      (void)write_all(fd, std::to_string(::getpid()) + "\n");
      ::close(fd);
      return StoreLock{path, true};
    }
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EEXIST) return std::unexpected(LockError{LockErrorKind::Io, os_error_text(err)});

    // A stale lock is taken over at once, without the timeout test.
    if (take_over_if_stale(path) == Next::Retry) continue;
    if (Clock::now() - started >= timeout) return std::unexpected(LockError{LockErrorKind::Busy, {}});
    std::this_thread::sleep_for(kLockPoll);
  }
}

// Touches the held lock file through a descriptor opened while the file is
// ours, never through its path: once the file is removed (released, or
// taken over by another program), touching the descriptor neither recreates
// it nor freshens another program's lock that now has the name.
class StoreLockGuard::Refresher {
 public:
  static std::unique_ptr<Refresher> start(const std::filesystem::path& path, LockKeepFresh keep_fresh) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    auto r = std::unique_ptr<Refresher>(new Refresher(fd));
    try {
      r->thread_ = std::thread([p = r.get(), keep_fresh] { p->run(keep_fresh); });
    } catch (const std::system_error&) {
      return nullptr;  // no thread to spare: the lock is simply not kept fresh
    }
    return r;
  }

  ~Refresher() {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  Refresher(const Refresher&) = delete;
  Refresher& operator=(const Refresher&) = delete;

 private:
  explicit Refresher(int fd) : fd_(fd) {}

  void run(LockKeepFresh keep_fresh) {
    const auto until = Clock::now() + keep_fresh.at_most;
    std::unique_lock<std::mutex> hold(mutex_);
    while (!wake_.wait_for(hold, keep_fresh.every, [this] { return stop_; })) {
      if (Clock::now() >= until) return;
      (void)::futimens(fd_, nullptr);
    }
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

StoreLockGuard::StoreLockGuard(StoreLock lock, LockKeepFresh keep_fresh) : lock_(std::move(lock)) {
  if (lock_.held) refresher_ = Refresher::start(lock_.path, keep_fresh);
}

StoreLockGuard::~StoreLockGuard() { unlock(); }

void StoreLockGuard::unlock() {
  // The refresher has stopped (and its thread ended) before the file goes.
  refresher_.reset();
  unlock_store(lock_);
}

void unlock_store(StoreLock& lock) {
  if (!lock.held) return;
  (void)::unlink(lock.path.c_str());
  lock.held = false;
}

}  // namespace shared_signin
