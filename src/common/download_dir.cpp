#include "common/download_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "shell/process.h"

namespace zorvi {

using shell::os_error;

std::filesystem::path temp_directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/tmp");
}

std::expected<UniqueFd, std::string> open_download_dir(const std::filesystem::path& dir, bool create) {
  if (create) {
    if (dir.has_parent_path()) {
      std::error_code ec;
      std::filesystem::create_directories(dir.parent_path(), ec);
      if (ec) return os_error(ec.value());
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);
  }
  struct stat named {};
  if (::lstat(dir.c_str(), &named) != 0) return os_error(errno);
  if (S_ISLNK(named.st_mode)) return std::unexpected(kUnsafeDownloadDirectory);
  if (!S_ISDIR(named.st_mode)) return os_error(ENOTDIR);
  if (named.st_uid != ::geteuid()) return std::unexpected(kUnsafeDownloadDirectory);

  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP) return std::unexpected(kUnsafeDownloadDirectory);
    return os_error(errno);
  }
  // What was opened must be what was checked, not something put there since.
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return os_error(errno);
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino || opened.st_uid != ::geteuid())
    return std::unexpected(kUnsafeDownloadDirectory);
  if ((opened.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) return os_error(errno);
  return fd;
}

std::expected<UniqueFd, std::string> open_download_file(const std::filesystem::path& path, int flags) {
  auto dir = open_download_dir(path.parent_path(), false);
  if (!dir) return std::unexpected(dir.error());
  UniqueFd fd(::openat(dir->get(), path.filename().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) return os_error(errno);
  return fd;
}

std::expected<UniqueFd, std::string> create_download_file(const std::filesystem::path& path) {
  auto dir = open_download_dir(path.parent_path(), true);
  if (!dir) return std::unexpected(dir.error());
  const std::string name = path.filename().string();
  struct stat st {};
  if (::fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return os_error(ELOOP);
    if (::unlinkat(dir->get(), name.c_str(), 0) != 0 && errno != ENOENT) return os_error(errno);
  }
  // The directory is ours and closed to others by now: nobody can put a
  // file back under the name before this exclusive create.
  UniqueFd fd(::openat(dir->get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) return os_error(errno);
  return fd;
}

std::expected<std::optional<std::uintmax_t>, std::string> finished_download_length(
    const std::filesystem::path& path) {
  auto dir = open_download_dir(path.parent_path(), false);
  if (!dir) {
    if (dir.error() == kUnsafeDownloadDirectory) return std::unexpected(dir.error());
    return std::nullopt;
  }
  struct stat st {};
  if (::fstatat(dir->get(), path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return std::uintmax_t(st.st_size);
}

}  // namespace zorvi
