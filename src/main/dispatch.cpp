#include "main/dispatch.h"

#include <cstring>

#include "main/commands.h"
#include "shell/runtime.h"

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

bool same(std::string_view name, std::string_view candidate) {
  const size_t n = candidate.size();
  return n < 16 ? equal_blocks<8>(name.data(), candidate.data(), n) : equal_blocks<16>(name.data(), candidate.data(), n);
}

struct Candidate {
  std::string_view name;
  CommandId id;
};

template <size_t N>
std::optional<CommandId> first_of(std::string_view name, const Candidate (&list)[N]) {
  for (const auto& c : list)
    if (same(name, c.name)) return c.id;
  return std::nullopt;
}

#define C(n) Candidate{#n, CommandId::n}

}  // namespace

std::optional<CommandId> match_command(std::string_view name) {
  switch (name.size()) {
    case 8: { static constexpr Candidate l[] = {C(tts_stop)}; return first_of(name, l); }
    case 9: { static constexpr Candidate l[] = {C(tts_speak)}; return first_of(name, l); }
    case 13: { static constexpr Candidate l[] = {C(tts_available), C(zorvi_rd_info)}; return first_of(name, l); }
    case 14: { static constexpr Candidate l[] = {C(zorvi_rd_start)}; return first_of(name, l); }
    case 15: { static constexpr Candidate l[] = {C(zorvi_gate_open), C(zorvi_gate_show), C(zorvi_app_ready)}; return first_of(name, l); }
    case 16: { static constexpr Candidate l[] = {C(zorvi_window_ctl)}; return first_of(name, l); }
    case 17: { static constexpr Candidate l[] = {C(zorvi_open_window), C(zorvi_signin_mint)}; return first_of(name, l); }
    case 18: {
      static constexpr Candidate l[] = {C(zorvi_update_begin), C(zorvi_update_chunk), C(zorvi_tirvak_begin),
                                        C(zorvi_tirvak_chunk), C(zorvi_signin_share), C(zorvi_signin_state)};
      return first_of(name, l);
    }
    case 19: { static constexpr Candidate l[] = {C(zorvi_tirvak_cancel), C(zorvi_tirvak_launch), C(zorvi_signin_forget)}; return first_of(name, l); }
    case 20: { static constexpr Candidate l[] = {C(zorvi_update_install), C(zorvi_tirvak_install)}; return first_of(name, l); }
    case 21: {
      static constexpr Candidate l[] = {C(zorvi_open_app_window), C(zorvi_rd_new_password), C(zorvi_rd_set_password)};
      return first_of(name, l);
    }
    case 22: { static constexpr Candidate l[] = {C(zorvi_tirvak_installed)}; return first_of(name, l); }
    case 24: { static constexpr Candidate l[] = {C(zorvi_signin_forget_here)}; return first_of(name, l); }
    default: return std::nullopt;
  }
}

#undef C

namespace {

using Command = void (*)(Invocation&);

// Runs on the calling (main) thread, to completion. A command that throws
// answers its call with the failure instead of unwinding into the shell.
void run_inline(Invocation&& inv, Command command) {
  Invocation owned = std::move(inv);
  shell::run_guarded(owned, [&] { command(owned); });
}

// Runs as a detached task on the async runtime; answers when it ends.
void run_task(Invocation&& inv, Command command) {
  auto owned = std::make_shared<Invocation>(std::move(inv));
  shell::run_guarded(*owned, [&] {
    shell::TaskRuntime::global().spawn([owned, command] { shell::run_guarded(*owned, [&] { command(*owned); }); });
  });
}

}  // namespace

bool invoke_dispatch(Invocation&& inv) {
  auto id = match_command(inv.command);
  if (!id) return false;
  namespace c = commands;
  switch (*id) {
    case CommandId::tts_stop: run_inline(std::move(inv), c::tts_stop); break;
    case CommandId::tts_speak: run_inline(std::move(inv), c::tts_speak); break;
    case CommandId::tts_available: run_inline(std::move(inv), c::tts_available); break;
    case CommandId::zorvi_window_ctl: run_task(std::move(inv), c::zorvi_window_ctl); break;
    case CommandId::zorvi_open_window: run_task(std::move(inv), c::zorvi_open_window); break;
    case CommandId::zorvi_open_app_window: run_inline(std::move(inv), c::zorvi_open_app_window); break;
    case CommandId::zorvi_gate_open: run_inline(std::move(inv), c::zorvi_gate_open); break;
    case CommandId::zorvi_gate_show: run_inline(std::move(inv), c::zorvi_gate_show); break;
    case CommandId::zorvi_app_ready: run_inline(std::move(inv), c::zorvi_app_ready); break;
    case CommandId::zorvi_update_begin: run_inline(std::move(inv), c::zorvi_update_begin); break;
    case CommandId::zorvi_update_chunk: run_inline(std::move(inv), c::zorvi_update_chunk); break;
    case CommandId::zorvi_update_install: run_inline(std::move(inv), c::zorvi_update_install); break;
    case CommandId::zorvi_tirvak_begin: run_inline(std::move(inv), c::zorvi_tirvak_begin); break;
    case CommandId::zorvi_tirvak_chunk: run_inline(std::move(inv), c::zorvi_tirvak_chunk); break;
    case CommandId::zorvi_tirvak_cancel: run_inline(std::move(inv), c::zorvi_tirvak_cancel); break;
    case CommandId::zorvi_tirvak_install: run_task(std::move(inv), c::zorvi_tirvak_install); break;
    case CommandId::zorvi_tirvak_installed: run_task(std::move(inv), c::zorvi_tirvak_installed); break;
    case CommandId::zorvi_tirvak_launch: run_inline(std::move(inv), c::zorvi_tirvak_launch); break;
    case CommandId::zorvi_rd_start: run_task(std::move(inv), c::zorvi_rd_start); break;
    case CommandId::zorvi_rd_info: run_task(std::move(inv), c::zorvi_rd_info); break;
    case CommandId::zorvi_rd_new_password: run_task(std::move(inv), c::zorvi_rd_new_password); break;
    case CommandId::zorvi_rd_set_password: run_task(std::move(inv), c::zorvi_rd_set_password); break;
    case CommandId::zorvi_signin_state: run_inline(std::move(inv), c::zorvi_signin_state); break;
    case CommandId::zorvi_signin_mint: run_task(std::move(inv), c::zorvi_signin_mint); break;
    case CommandId::zorvi_signin_share: run_task(std::move(inv), c::zorvi_signin_share); break;
    case CommandId::zorvi_signin_forget: run_task(std::move(inv), c::zorvi_signin_forget); break;
    case CommandId::zorvi_signin_forget_here: run_task(std::move(inv), c::zorvi_signin_forget_here); break;
  }
  return true;
}

bool invoke_handler_shim(Invocation inv) { return invoke_dispatch(std::move(inv)); }

}  // namespace zorvi
