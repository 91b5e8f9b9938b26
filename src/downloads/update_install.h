#pragma once
// The update download's progress event, how a finished update is started,
// and the exit that follows a started installer.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "shell/invocation.h"
#include "shell/json.h"
#include "shell/process.h"

namespace shell {
class Application;
}

namespace zorvi {

inline constexpr const char* kUpdateProgressEvent = "zorvi://update-progress";

struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::int32_t percent = -1;  // -1 when the total is unknown
};

// Rounded percentage (halves away from zero), at most 100; -1 for total 0.
std::int32_t update_percent(std::uint64_t received, std::uint64_t total);
UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total);
shell::Json to_json(const UpdateProgress& progress);

// Sends "zorvi://update-progress" to every page and native listener.
std::expected<void, std::string> emit_update_progress(shell::Application& app, const UpdateProgress& progress);

// How the update file at `path` is started: installers with "/S" "/UPDATE"
// "/R", AppImages as they are (made executable first), anything else through
// "xdg-open". Standard input is inherited, standard output and error go to
// the null device.
struct InstallerStart {
  shell::Command command;
  bool make_executable = false;
};
InstallerStart installer_start(const std::filesystem::path& path);

// Asks the application to exit with code 0 in 0.9 s, from its main loop;
// nothing happens when the application has ended by then.
void delayed_quit(shell::Application& app);

// Starts the finished update download's installer and quits the program
// shortly after; the handler of the update-install command.
void install_update(shell::Invocation& inv);

}  // namespace zorvi
