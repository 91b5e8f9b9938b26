#include "tirvak/install.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/download_dir.h"
#include "common/file_names.h"
#include "shell/process.h"
#include "tirvak/listing.h"

namespace zorvi::tirvak {

namespace {

constexpr const char* kUnknownKind = "unknown package kind";
constexpr const char* kNoHome = "no home";
constexpr const char* kBadName = "bad name";

using shell::os_error;

int copy_bytes(int from, int to, off_t length) {
  off_t offset = 0;
  while (offset < length) {
    const ssize_t n = ::sendfile(to, from, &offset, size_t(length - offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;  // the source got shorter meanwhile
  }
  return 0;
}

// Copies `from` to `to` with the source's permission bits. The copy is made
// beside the target and renamed over it, so an AppImage that is running (and
// cannot be written to) is still replaced, and a failed copy leaves the old
// file whole.
std::expected<void, std::string> copy_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  UniqueFd source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (source.get() < 0) return os_error(errno);
  struct stat st {};
  if (::fstat(source.get(), &st) != 0) return os_error(errno);

  std::string temp = (to.parent_path() / ("." + to.filename().string() + ".XXXXXX")).string();
  UniqueFd target(::mkostemp(temp.data(), O_CLOEXEC));
  if (target.get() < 0) return os_error(errno);
  auto discard = [&](int err) {
    ::unlink(temp.c_str());
    return os_error(err);
  };
  if (::fchmod(target.get(), st.st_mode & 07777) != 0) return discard(errno);
  if (int err = copy_bytes(source.get(), target.get(), st.st_size)) return discard(err);
  if (int err = target.close()) return discard(err);
  if (::rename(temp.c_str(), to.c_str()) != 0) return discard(errno);
  return {};
}

std::expected<shell::Json, std::string> install_appimage(const std::filesystem::path& download) {
  auto dir = applications_directory();
  if (!dir) return std::unexpected(kNoHome);
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return os_error(ec.value());
  if (!download.has_filename()) return std::unexpected(kBadName);
  const std::filesystem::path installed = *dir / download.filename();
  if (auto copied = copy_replacing(download, installed); !copied) return std::unexpected(copied.error());
  ::unlink(download.c_str());
  struct stat st {};
  if (::stat(installed.c_str(), &st) != 0) return os_error(errno);
  if (::chmod(installed.c_str(), 0755) != 0) return os_error(errno);
  return shell::Json{{"exit", 0}, {"path", path_text(installed)}};
}

std::expected<shell::Json, std::string> install_debian(const std::filesystem::path& download) {
  shell::Command cmd;
  cmd.program = "pkexec";
  cmd.args = {"apt-get", "install", "-y", download.string()};
  cmd.stdin_mode = shell::Stdio::inherit;
  cmd.stdout_mode = shell::Stdio::inherit;
  cmd.stderr_mode = shell::Stdio::inherit;
  auto done = shell::run(cmd);
  if (!done) return std::unexpected(done.error());
  ::unlink(download.c_str());
  return shell::Json{{"exit", done->status}};
}

}  // namespace

std::optional<PackageKind> package_kind(const std::filesystem::path& download, const std::optional<std::string>& kind) {
  const std::string name = ascii_lower(path_text(download));
  if (name.ends_with(".appimage") || (kind && ascii_lower(*kind) == "appimage")) return PackageKind::appimage;
  if (name.ends_with(".deb")) return PackageKind::debian;
  return std::nullopt;
}

std::expected<shell::Json, std::string> install_package(const std::filesystem::path& download,
                                                        const std::optional<std::string>& kind) {
  auto chosen = package_kind(download, kind);
  if (!chosen) return std::unexpected(kUnknownKind);
  return *chosen == PackageKind::appimage ? install_appimage(download) : install_debian(download);
}

}  // namespace zorvi::tirvak
