#pragma once
// The program's commands, one function each. The dispatcher decides on which
// thread a command runs; the command decodes its arguments (the first bad one
// is the answer), does its work and answers through the invocation's resolver.
#include "shell/invocation.h"

namespace zorvi::commands {

using shell::Invocation;

// Speech (inline on the main thread).
void tts_stop(Invocation& inv);
void tts_speak(Invocation& inv);
void tts_available(Invocation& inv);

// Windows and navigation.
void zorvi_window_ctl(Invocation& inv);       // task
void zorvi_open_window(Invocation& inv);      // task
void zorvi_open_app_window(Invocation& inv);  // inline
void zorvi_gate_open(Invocation& inv);        // inline
void zorvi_gate_show(Invocation& inv);        // inline
void zorvi_app_ready(Invocation& inv);        // inline

// Chunked downloads and the update install (inline).
void zorvi_update_begin(Invocation& inv);
void zorvi_update_chunk(Invocation& inv);
void zorvi_update_install(Invocation& inv);
void zorvi_tirvak_begin(Invocation& inv);
void zorvi_tirvak_chunk(Invocation& inv);
void zorvi_tirvak_cancel(Invocation& inv);

// Catalogue.
void zorvi_tirvak_install(Invocation& inv);    // task
void zorvi_tirvak_installed(Invocation& inv);  // task
void zorvi_tirvak_launch(Invocation& inv);     // inline

// Remote-desktop engine (tasks).
void zorvi_rd_start(Invocation& inv);
void zorvi_rd_info(Invocation& inv);
void zorvi_rd_new_password(Invocation& inv);
void zorvi_rd_set_password(Invocation& inv);

// Shared sign-in.
void zorvi_signin_state(Invocation& inv);        // inline
void zorvi_signin_mint(Invocation& inv);         // task
void zorvi_signin_share(Invocation& inv);        // task
void zorvi_signin_forget(Invocation& inv);       // task
void zorvi_signin_forget_here(Invocation& inv);  // task

}  // namespace zorvi::commands
