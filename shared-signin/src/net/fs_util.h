#pragma once
// File helpers of the store (internal to the library).
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace shared_signin {

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// mkdir -p with mode 0777 before the umask; an existing directory is success.
// Returns the errno of the failure, 0 on success.
int create_dir_all(const std::filesystem::path& dir);

// Writes all of `data`, retrying on EINTR and short writes.
bool write_all(int fd, std::string_view data);

}  // namespace shared_signin
