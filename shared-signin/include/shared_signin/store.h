#pragma once
// The sign-in store. The feature switch, the per-user store
// directory, the cross-process lock file "device.lock", the sign-out marker
// "signed-out-at" and the millisecond wall clock. Every program of the family
// computes the same directory and follows the same lock protocol.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace shared_signin {

inline constexpr std::string_view kLockFileName = "device.lock";
inline constexpr std::string_view kMarkerFileName = "signed-out-at";
// Every builder of a SigninContext, and so every caller of lock_store, waits this long.
inline constexpr std::chrono::nanoseconds kLockWait = std::chrono::seconds(3);
// A lock file older than this (strictly) is taken over.
inline constexpr std::chrono::nanoseconds kLockStaleAfter = std::chrono::seconds(20);
inline constexpr std::chrono::milliseconds kLockPoll{40};

// ZORVI_SHARED_SIGNIN: unset, not UTF-8, or anything but "0" (after trimming
// white space) means on. Read at every call.
bool shared_signin_enabled();

// "zorvi-signin-" + 8 lower-case hex digits of the 32-bit FNV-1a-style hash of
// `home` (nullopt, empty or non-UTF-8 contributes no bytes).
std::string store_dir_name(std::optional<std::string_view> home);

// ZORVI_SIGNIN_DIR when set and not empty (taken as is); otherwise
// XDG_RUNTIME_DIR (or TMPDIR, or "/tmp") joined with store_dir_name(HOME).
// Reads the environment at every call; creates nothing.
std::filesystem::path store_dir();

// The held lock. Releasing it is the caller's job (unlock_store, or a
// StoreLockGuard); a StoreLock that is simply dropped leaves the file behind,
// and other programs then see "busy" until the file is more than 20 s old.
struct StoreLock {
  std::filesystem::path path;
  bool held = false;
};

enum class LockErrorKind { Busy, Io };

struct LockError {
  LockErrorKind kind = LockErrorKind::Busy;
  std::string text;  // the system's error text for Io; empty for Busy
};

// Creates `dir` (0777 before the umask, then 0700 on dir itself) and takes
// "device.lock" by exclusive creation, waiting up to `timeout` (polling every
// 40 ms) and taking over a lock file more than 20 s old. Blocks its thread.
std::expected<StoreLock, LockError> lock_store(const std::filesystem::path& dir,
                                               std::chrono::nanoseconds timeout);

// The takeover rule: a lock file whose age (wall clock now minus its
// modification time) is more than 20 s. A negative age is never stale.
bool lock_is_stale(std::chrono::nanoseconds age);

// Removes the lock file when `lock.held` (errors ignored) and clears `held`.
// Safe to call twice.
void unlock_store(StoreLock& lock);

// How a StoreLockGuard keeps its lock file fresh: it touches the file's
// modification time `every` while it holds the lock, for at most `at_most`.
// Other programs take a lock over only when its file is more than 20 s old,
// so a holder that works longer keeps its lock; a holder that is wedged for
// longer than `at_most` stops touching, and its lock goes stale as if it
// had died.
struct LockKeepFresh {
  std::chrono::milliseconds every{2000};
  std::chrono::milliseconds at_most{40000};
};

// Holds a lock from lock_store: keeps its file fresh (LockKeepFresh) and
// releases it on every exit path, exceptions included.
class StoreLockGuard {
 public:
  explicit StoreLockGuard(StoreLock lock, LockKeepFresh keep_fresh = {});
  ~StoreLockGuard();
  StoreLockGuard(const StoreLockGuard&) = delete;
  StoreLockGuard& operator=(const StoreLockGuard&) = delete;
  // Stops keeping the file fresh, then unlock_store. Safe to call twice.
  void unlock();
  const StoreLock& lock() const { return lock_; }

 private:
  class Refresher;
  StoreLock lock_;
  std::unique_ptr<Refresher> refresher_;
};

// The sign-out marker's value, or 0 when the file is missing, unreadable,
// not a regular file, not UTF-8, or not a decimal signed 64-bit integer.
std::int64_t read_signed_out_at(const std::filesystem::path& dir);

// Parses a marker text (the rules of read_signed_out_at after reading).
std::int64_t parse_signed_out_at(std::string_view text);

// The value a sign-out writes: the larger of `now` and `previous` + 1
// (the largest value stays the largest; the marker never goes back).
std::int64_t next_signed_out_at(std::int64_t now, std::int64_t previous);

// Creates `dir` if needed and writes "<value>\n" to its "signed-out-at"
// (created or truncated, 0666 before the umask). Failures are ignored, as
// Sign-out everywhere asks; the result only says whether the write went through.
bool write_signed_out_at(const std::filesystem::path& dir, std::int64_t value);

// Wall-clock milliseconds since the Unix epoch; 0 before the epoch.
std::int64_t now_ms();

}  // namespace shared_signin
