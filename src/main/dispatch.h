#pragma once
// The one command handler of the program: matches the name, decodes the
// arguments each command declares and runs it inline or as a task.
#include <optional>
#include <string_view>

#include "shell/invocation.h"

namespace zorvi {

enum class CommandId {
  tts_stop, tts_speak, tts_available,
  zorvi_window_ctl, zorvi_open_window, zorvi_open_app_window,
  zorvi_gate_open, zorvi_gate_show, zorvi_app_ready,
  zorvi_update_begin, zorvi_update_chunk, zorvi_update_install,
  zorvi_tirvak_begin, zorvi_tirvak_chunk, zorvi_tirvak_cancel,
  zorvi_tirvak_install, zorvi_tirvak_installed, zorvi_tirvak_launch,
  zorvi_rd_start, zorvi_rd_info, zorvi_rd_new_password, zorvi_rd_set_password,
  zorvi_signin_state, zorvi_signin_mint, zorvi_signin_share, zorvi_signin_forget, zorvi_signin_forget_here,
};

// Exact, case-sensitive match of a command name; nullopt for unknown names.
std::optional<CommandId> match_command(std::string_view name);

bool invoke_dispatch(shell::Invocation&& inv);
bool invoke_handler_shim(shell::Invocation inv);

}  // namespace zorvi
