// Feature switch, store directory, marker file and clock.
#include "shared_signin/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "fs_util.h"
#include "shared_signin/text.h"

namespace shared_signin {
namespace {

const char* env_or_null(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

// The marker is a few bytes; anything much larger is not a marker.
constexpr std::size_t kMarkerReadLimit = 64 * 1024;

}  // namespace

bool shared_signin_enabled() {
  const char* value = std::getenv("ZORVI_SHARED_SIGNIN");
  if (value == nullptr) return true;
  const std::string_view text(value);
  if (!is_valid_utf8(text)) return true;
  return trim_unicode_space(text) != "0";
}

std::string store_dir_name(std::optional<std::string_view> home) {
  std::uint32_t h = 0x84222325u;
  if (home && is_valid_utf8(*home)) {
    for (const char c : *home) {
      h = (h ^ static_cast<unsigned char>(c)) * 0x1b3u;
    }
  }
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(h));
  return std::string("zorvi-signin-") + hex;
}

std::filesystem::path store_dir() {
  if (const char* dir = env_or_null("ZORVI_SIGNIN_DIR")) return std::filesystem::path(dir);
  std::filesystem::path base;
  if (const char* runtime = env_or_null("XDG_RUNTIME_DIR")) {
    base = runtime;
  } else if (const char* tmp = env_or_null("TMPDIR")) {
    // An empty TMPDIR is treated as unset: a store directory relative to the
    // working directory would split the family.
    base = tmp;
  } else {
    base = "/tmp";
  }
  std::optional<std::string_view> home;
  if (const char* h = std::getenv("HOME")) home = std::string_view(h);
  return base / store_dir_name(home);
}

std::int64_t parse_signed_out_at(std::string_view text) {
  if (!is_valid_utf8(text)) return 0;
  text = trim_unicode_space(text);
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
  }
  // from_chars takes a leading "-" but not "+".
  if (text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

std::int64_t read_signed_out_at(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / kMarkerFileName;
  // O_NONBLOCK: a FIFO planted under the marker's name must not hang the watch.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  const FdCloser closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kMarkerReadLimit) return 0;
  }
  return parse_signed_out_at(text);
}

std::int64_t next_signed_out_at(std::int64_t now, std::int64_t previous) {
  if (previous == std::numeric_limits<std::int64_t>::max()) return previous;
  return std::max(now, previous + 1);
}

bool write_signed_out_at(const std::filesystem::path& dir, std::int64_t value) {
  (void)create_dir_all(dir);
  const std::filesystem::path path = dir / kMarkerFileName;
  // O_NOFOLLOW: in a shared temporary directory a planted symbolic link must
  // not make the sign-out truncate some other file of the user.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  const FdCloser closer{fd};
  const std::string text = std::to_string(value) + "\n";
  return write_all(fd, text);
}

std::int64_t now_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace shared_signin
