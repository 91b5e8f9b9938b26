#include "tirvak/catalogue.h"

#include <unistd.h>

#include <exception>
#include <memory>

#include "common/command_guard.h"
#include "common/decode.h"
#include "common/download_dir.h"
#include "common/download_slot.h"
#include "shell/application.h"
#include "shell/process.h"
#include "shell/runtime.h"
#include "tirvak/install.h"
#include "tirvak/launch.h"
#include "tirvak/listing.h"

namespace zorvi {

namespace {

using shell::Answer;
using shell::Invocation;

constexpr const char* kNoDownload = "no download in progress";
constexpr const char* kIncomplete = "incomplete download";
constexpr const char* kBlockingFailed = "blocking task failed";

// Runs `work` on the blocking pool and answers the invocation with its result
// from the continuation; work that ends without a result answers the
// runtime's failure text.
template <class Work>
void answer_from_blocking_pool(std::shared_ptr<Invocation> inv, Work work) {
  shell::run_blocking(
      [work = std::move(work)]() mutable -> Answer {
        try {
          return work();
        } catch (const std::exception& e) {
          return std::unexpected(std::string(kBlockingFailed) + ": " + e.what());
        }
      },
      [inv](std::optional<Answer> result) {
        inv->resolver.answer(result ? std::move(*result) : Answer(std::unexpected(kBlockingFailed)));
      });
}

// Takes the pending download out of the slot and checks it is complete; the
// file of a failed check is deleted.
std::expected<std::filesystem::path, std::string> take_finished_download(CatalogueSlot& cell) {
  DownloadSlot pending;
  {
    auto guard = lock_slot(cell);
    if (!guard) return std::unexpected(guard.error());
    pending = std::exchange(**guard, DownloadSlot{});
  }
  if (!pending.path) return std::unexpected(kNoDownload);
  auto length = finished_download_length(*pending.path);
  if (!length) return std::unexpected(length.error());
  if (!*length || **length == 0 || **length != pending.received ||
      (pending.total != 0 && pending.total != pending.received)) {
    ::unlink(pending.path->c_str());
    return std::unexpected(kIncomplete);
  }
  return *pending.path;
}

}  // namespace

namespace {

void zorvi_tirvak_install(Invocation& inv) {
  auto slot = supplied_state<CatalogueSlot>(inv);
  if (!slot) return inv.resolver.reject(slot.error());
  auto kind = shell::arg_opt_text(inv, "kind");
  if (!kind) return inv.resolver.reject(kind.error());

  std::expected<std::filesystem::path, std::string> download = std::unexpected(std::string());
  try {
    download = take_finished_download(**slot);
  } catch (const std::exception& e) {
    return inv.resolver.reject(e.what());
  }
  if (!download) return inv.resolver.reject(download.error());
  auto owned = std::make_shared<Invocation>(std::move(inv));
  answer_from_blocking_pool(owned, [path = *download, kind = *kind]() -> Answer {
    auto installed = tirvak::install_package(path, kind);
    if (!installed) return std::unexpected(installed.error());
    return std::move(*installed);
  });
}

void zorvi_tirvak_installed(Invocation& inv) {
  auto owned = std::make_shared<Invocation>(std::move(inv));
  answer_from_blocking_pool(owned, []() -> Answer { return tirvak::list_installed_appimages(); });
}

void zorvi_tirvak_launch(Invocation& inv) {
  auto path = shell::arg_text(inv, "path");
  if (!path) return inv.resolver.reject(path.error());
  answer_guarded(inv, [&]() -> Answer {
    auto program = tirvak::launch_target(*path);
    if (!program) return std::unexpected(program.error());
    shell::Command cmd;
    cmd.program = *program;
    cmd.stdin_mode = shell::Stdio::inherit;
    cmd.stdout_mode = shell::Stdio::inherit;
    cmd.stderr_mode = shell::Stdio::inherit;
    auto started = shell::spawn_detached(cmd);
    if (!started) return std::unexpected(started.error());
    return nullptr;
  });
}

constexpr CommandEntry kCommands[] = {
    {"zorvi_tirvak_install", zorvi_tirvak_install, Runs::as_task},
    {"zorvi_tirvak_installed", zorvi_tirvak_installed, Runs::as_task},
    {"zorvi_tirvak_launch", zorvi_tirvak_launch, Runs::inline_call},
};

}  // namespace

CommandTable catalogue_commands() { return kCommands; }

}  // namespace zorvi
