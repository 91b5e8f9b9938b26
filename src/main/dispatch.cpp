#include "main/dispatch.h"

#include <array>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "downloads/downloads.h"
#include "remote/remote_desktop.h"
#include "shell/runtime.h"
#include "signin/commands.h"
#include "speech/speech.h"
#include "tirvak/catalogue.h"
#include "window/window_commands.h"

namespace zorvi {

using shell::Invocation;

namespace {

// Fixed-width comparison: names up to 15 bytes in 8-byte words, longer ones
// in 16-byte blocks, the last block overlapping the previous where needed.
template <size_t W>
bool equal_blocks(const char* a, const char* b, size_t n) {
  size_t i = 0;
  for (; i + W <= n; i += W)
    if (std::memcmp(a + i, b + i, W) != 0) return false;
  if (i < n) return std::memcmp(a + n - W, b + n - W, W) == 0;
  return true;
}

// `name` and `candidate` have the same length.
bool same(std::string_view name, std::string_view candidate) {
  const size_t n = candidate.size();
  if (n < 8) return std::memcmp(name.data(), candidate.data(), n) == 0;
  return n < 16 ? equal_blocks<8>(name.data(), candidate.data(), n) : equal_blocks<16>(name.data(), candidate.data(), n);
}

// The commands grouped by name length, so a name is compared in full only
// with the few commands of its own length.
struct ByLength {
  static constexpr size_t kLongest = 63;
  std::vector<const CommandEntry*> commands;      // ordered by name length
  std::array<std::uint16_t, kLongest + 2> start{};  // commands of length n: [start[n], start[n + 1])

  ByLength() {
    for (const CommandTable& table : command_tables())
      for (const CommandEntry& command : table)
        if (command.name.size() <= kLongest) commands.push_back(&command);
    std::stable_sort(commands.begin(), commands.end(),
                     [](const CommandEntry* a, const CommandEntry* b) { return a->name.size() < b->name.size(); });
    size_t i = 0;
    for (size_t n = 0; n <= kLongest + 1; ++n) {
      while (i < commands.size() && commands[i]->name.size() < n) ++i;
      start[n] = static_cast<std::uint16_t>(i);
    }
  }
};

const ByLength& by_length() {
  static const ByLength index;
  return index;
}

using Handler = void (*)(Invocation&);

// Runs on the calling (main) thread, to completion. A command that throws
// answers its call with the failure instead of unwinding into the shell.
void run_inline(Invocation&& inv, Handler command) {
  Invocation owned = std::move(inv);
  shell::run_guarded(owned, [&] { command(owned); });
}

// Runs as a detached task on the async runtime; answers when it ends.
void run_task(Invocation&& inv, Handler command) {
  auto owned = std::make_shared<Invocation>(std::move(inv));
  shell::run_guarded(*owned, [&] {
    shell::TaskRuntime::global().spawn([owned, command] { shell::run_guarded(*owned, [&] { command(*owned); }); });
  });
}

}  // namespace

std::span<const CommandTable> command_tables() {
  static const CommandTable tables[] = {
      speech_commands(),   window_commands(),         download_commands(),
      catalogue_commands(), remote_desktop_commands(), signin_commands(),
  };
  return tables;
}

const CommandEntry* match_command(std::string_view name) {
  const ByLength& index = by_length();
  const size_t n = name.size();
  if (n > ByLength::kLongest) return nullptr;
  for (size_t i = index.start[n]; i < index.start[n + 1]; ++i)
    if (same(name, index.commands[i]->name)) return index.commands[i];
  return nullptr;
}

bool invoke_dispatch(Invocation&& inv) {
  const CommandEntry* command = match_command(inv.command);
  if (!command) return false;
  if (command->runs == Runs::as_task)
    run_task(std::move(inv), command->handler);
  else
    run_inline(std::move(inv), command->handler);
  return true;
}

bool invoke_handler_shim(Invocation inv) { return invoke_dispatch(std::move(inv)); }

}  // namespace zorvi
