#include "downloads/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/command_guard.h"
#include "common/decode.h"
#include "common/download_dir.h"
#include "common/download_slot.h"
#include "common/file_names.h"
#include "downloads/base64.h"
#include "downloads/update_install.h"
#include "shell/application.h"
#include "shell/process.h"
#include "shell/unique_fd.h"

namespace zorvi {

namespace {

using shell::Answer;
using shell::Invocation;

constexpr const char* kNoDownload = "no download in progress";

// Creates the download file afresh and records it as the slot's download.
template <class Kind>
Answer begin(SlotCell<Kind>& cell, const char* dir_name, const std::string& filename,
             std::optional<std::uint64_t> total) {
  auto name = sanitize_file_name(filename);
  if (!name) return std::unexpected(name.error());
  const std::filesystem::path path = temp_directory() / dir_name / *name;
  {
    auto file = create_download_file(path);
    if (!file) return std::unexpected(file.error());
  }
  auto guard = lock_slot(cell);
  if (!guard) return std::unexpected(guard.error());
  **guard = DownloadSlot{path, total.value_or(0), 0};
  return path_text(path);
}

struct ChunkDone {
  std::uint64_t received;
  std::uint64_t total;
};

// Appends one decoded chunk; the lock is held from the open to the close so
// appends to one download never interleave.
template <class Kind>
std::expected<ChunkDone, std::string> chunk(SlotCell<Kind>& cell, const std::string& data) {
  auto bytes = decode_base64_chunk(data);
  if (!bytes) return std::unexpected(bytes.error());
  auto guard = lock_slot(cell);
  if (!guard) return std::unexpected(guard.error());
  if (!(*guard)->path) return std::unexpected(kNoDownload);
  auto file = open_download_file(*(*guard)->path, O_WRONLY | O_APPEND);
  if (!file) return std::unexpected(file.error());
  if (int err = shell::write_all(file->get(), *bytes)) return shell::os_error(err);
  if (int err = file->close()) return shell::os_error(err);
  (*guard)->received += bytes->size();
  return ChunkDone{(*guard)->received, (*guard)->total};
}

template <class Kind>
void begin_command(Invocation& inv, const char* dir_name) {
  auto slot = supplied_state<SlotCell<Kind>>(inv);
  if (!slot) return inv.resolver.reject(slot.error());
  auto filename = shell::arg_text(inv, "filename");
  if (!filename) return inv.resolver.reject(filename.error());
  auto total = shell::arg_opt_count(inv, "total");
  if (!total) return inv.resolver.reject(total.error());
  answer_guarded(inv, [&] { return begin(**slot, dir_name, *filename, *total); });
}

// Appends one chunk; `after` runs once the slot is unlocked again.
template <class Kind>
void chunk_command(Invocation& inv, void (*after)(Invocation&, const ChunkDone&)) {
  auto slot = supplied_state<SlotCell<Kind>>(inv);
  if (!slot) return inv.resolver.reject(slot.error());
  auto data = shell::take_arg_text(inv, "data");
  if (!data) return inv.resolver.reject(data.error());
  answer_guarded(inv, [&]() -> Answer {
    auto done = chunk(**slot, *data);
    if (!done) return std::unexpected(done.error());
    after(inv, *done);
    return done->received;
  });
}

}  // namespace

namespace {

void zorvi_update_begin(Invocation& inv) { begin_command<UpdateKind>(inv, kUpdateDirName); }

void zorvi_tirvak_begin(Invocation& inv) { begin_command<CatalogueKind>(inv, kCatalogueDirName); }

void zorvi_update_chunk(Invocation& inv) {
  chunk_command<UpdateKind>(inv, [](Invocation& call, const ChunkDone& done) {
    // After the lock is released; a page that cannot be reached does not
    // fail the chunk.
    (void)emit_update_progress(*call.app, make_update_progress(done.received, done.total));
  });
}

void zorvi_tirvak_chunk(Invocation& inv) {
  chunk_command<CatalogueKind>(inv, [](Invocation&, const ChunkDone&) {});
}

void zorvi_tirvak_cancel(Invocation& inv) {
  auto slot = supplied_state<CatalogueSlot>(inv);
  if (!slot) return inv.resolver.reject(slot.error());
  answer_guarded(inv, [&]() -> Answer {
    auto guard = lock_slot(**slot);
    if (!guard) return std::unexpected(guard.error());
    if (auto path = std::exchange((*guard)->path, std::nullopt)) ::unlink(path->c_str());
    (*guard)->total = 0;
    (*guard)->received = 0;
    return nullptr;
  });
}

constexpr CommandEntry kCommands[] = {
    {"zorvi_update_begin", zorvi_update_begin, Runs::inline_call},
    {"zorvi_update_chunk", zorvi_update_chunk, Runs::inline_call},
    {"zorvi_update_install", install_update, Runs::inline_call},
    {"zorvi_tirvak_begin", zorvi_tirvak_begin, Runs::inline_call},
    {"zorvi_tirvak_chunk", zorvi_tirvak_chunk, Runs::inline_call},
    {"zorvi_tirvak_cancel", zorvi_tirvak_cancel, Runs::inline_call},
};

}  // namespace

CommandTable download_commands() { return kCommands; }

}  // namespace zorvi
