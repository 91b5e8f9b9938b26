#include "downloads/update_install.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>

#include "common/command_guard.h"
#include "common/decode.h"
#include "common/download_dir.h"
#include "common/download_slot.h"
#include "common/file_names.h"
#include "shell/application.h"

namespace zorvi {

namespace {

constexpr auto kQuitDelay = std::chrono::milliseconds(900);
constexpr const char* kNoDownload = "no download in progress";
constexpr const char* kIncomplete = "incomplete download";
constexpr const char* kSizeMismatch = "size mismatch";
constexpr const char* kStartFailed = "Failed to start installer: ";

}  // namespace

std::int32_t update_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  const double value = std::min(std::round(double(received) / double(total) * 100.0), 100.0);
  // 0 <= value <= 100 here, so the conversion cannot overflow.
  return std::isnan(value) ? 0 : std::int32_t(value);
}

UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total) {
  return {received, total, update_percent(received, total)};
}

shell::Json to_json(const UpdateProgress& progress) {
  return {{"received", progress.received}, {"total", progress.total}, {"percent", progress.percent}};
}

std::expected<void, std::string> emit_update_progress(shell::Application& app, const UpdateProgress& progress) {
  app.emit(kUpdateProgressEvent, to_json(progress));
  return {};
}

InstallerStart installer_start(const std::filesystem::path& path) {
  InstallerStart start;
  shell::Command& cmd = start.command;
  cmd.stdin_mode = shell::Stdio::inherit;
  cmd.stdout_mode = shell::Stdio::null;
  cmd.stderr_mode = shell::Stdio::null;
  const std::string name = ascii_lower(path_text(path.filename()));
  if (name.ends_with(".exe") || name.ends_with(".msi")) {
    cmd.program = path.string();
    cmd.args = {"/S", "/UPDATE", "/R"};
  } else if (name.ends_with(".appimage")) {
    cmd.program = path.string();
    start.make_executable = true;
  } else {
    cmd.program = "xdg-open";
    cmd.args = {path.string()};
  }
  return start;
}

void delayed_quit(shell::Application& app) {
  // On the application's own loop: a program that ends first takes the exit
  // with it instead of leaving it to reach a freed application.
  shell::Application* target = &app;
  app.post_after(kQuitDelay, [target] { target->request_exit(0); });
}

void install_update(shell::Invocation& inv) {
  auto slot = supplied_state<UpdateSlot>(inv);
  if (!slot) return inv.resolver.reject(slot.error());
  answer_guarded(inv, [&]() -> shell::Answer {
    std::filesystem::path path;
    std::uint64_t total = 0, received = 0;
    {
      auto guard = lock_slot(**slot);
      if (!guard) return std::unexpected(guard.error());
      if (!(*guard)->path) return std::unexpected(kNoDownload);
      path = *(*guard)->path;
      total = (*guard)->total;
      received = (*guard)->received;
    }

    auto length = finished_download_length(path);
    if (!length) return std::unexpected(length.error());
    if (!*length || **length == 0 || **length != received) return std::unexpected(kIncomplete);
    if (total != 0 && total != received) return std::unexpected(kSizeMismatch);

    InstallerStart start = installer_start(path);
    if (start.make_executable) {
      // A failure shows up as the start's own permission error.
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0) ::chmod(path.c_str(), 0755);
    }
    auto pid = shell::spawn_detached(start.command);
    if (!pid) return std::unexpected(kStartFailed + pid.error());

    if (inv.app) delayed_quit(*inv.app);
    return path_text(path);
  });
}

}  // namespace zorvi
