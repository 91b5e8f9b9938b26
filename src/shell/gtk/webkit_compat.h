#pragma once
// The WebKitGTK behaviours the shell and the program work around, in one
// place, each with the versions it concerns and why. Nothing else tests
// WebKit's version; code that needs one of these calls it from here.
//
// The floor is WebKitGTK 2.40 (webkit2gtk-4.1): the bridge needs script
// messages with reply, which first appeared there (webkit_compat.cpp refuses
// to build against anything older).
#include <glib.h>

namespace shell::webkit_compat {

// The renderer: since 2.42 WebKitGTK draws pages into DMA-BUF buffers shared
// with the web process by default, and on a number of GPU stacks (NVIDIA's
// own driver among them) the window then stays blank or black (WebKit bug
// 261874). Accelerated compositing leaves the same blank window on some X11
// setups where the DMA-BUF switch alone does not help. So both are off
// unless the user chose: WEBKIT_DISABLE_DMABUF_RENDERER, then
// WEBKIT_DISABLE_COMPOSITING_MODE, is set to "1" when absent from the
// environment; a variable that is present, with any value including an empty
// one, is left as it is. Call before the first webview exists: WebKit reads
// them when it starts its processes, and child processes inherit them.
void default_renderer_environment();

// Replies to script messages (2.40 and later): when the last reference to a
// WebKitScriptMessageReply goes without an answer, WebKit answers the page's
// promise with `undefined` by itself, which a page cannot tell from success.
// The shell therefore answers every call through a Resolver (one destroyed
// unanswered rejects the call) and keeps the reply with
// webkit_script_message_reply_ref: it is a boxed type, not the GObject that
// the signal's documentation tells to g_object_ref. The handler then returns
// this, telling WebKit the reply is kept and answered later.
inline constexpr gboolean kReplyAnsweredLater = TRUE;

}  // namespace shell::webkit_compat
