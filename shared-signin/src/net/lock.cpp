// The cross-process lock file "device.lock".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <thread>

#include "fs_util.h"
#include "shared_signin/store.h"
#include "shared_signin/text.h"

namespace shared_signin {
namespace {

using Clock = std::chrono::steady_clock;

enum class Staleness { Stale, Fresh };

// Fresh also covers: metadata unreadable, and a modification time in the
// future (the wall clock went back, or another machine's clock): such a file
// is never taken over.
Staleness lock_staleness(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Staleness::Fresh;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto to_ns = [](const timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  return lock_is_stale(to_ns(now) - to_ns(st.st_mtim)) ? Staleness::Stale : Staleness::Fresh;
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

    if (lock_staleness(path) == Staleness::Stale) {
      // Take over at once. When the stale file cannot be removed (another
      // user's file in a sticky directory, say), fall through to the timed
      // wait instead of spinning on it forever.
      if (::unlink(path.c_str()) == 0 || errno == ENOENT) continue;
    }
    if (Clock::now() - started >= timeout) return std::unexpected(LockError{LockErrorKind::Busy, {}});
    std::this_thread::sleep_for(kLockPoll);
  }
}

void unlock_store(StoreLock& lock) {
  if (!lock.held) return;
  (void)::unlink(lock.path.c_str());
  lock.held = false;
}

}  // namespace shared_signin
