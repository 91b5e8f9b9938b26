// WebKitGTK workarounds; see webkit_compat.h for each one's reason.
#include "shell/gtk/webkit_compat.h"

#include <webkit2/webkit2.h>

#include <cstdlib>

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "the bridge needs WebKitGTK 2.40 or later (script messages with reply)"
#endif

namespace shell::webkit_compat {

namespace {

void default_to_one(const char* name) {
  // A variable that is set but empty is not null here, so it is kept. setenv must not race with
  // other threads reading the environment, so this belongs early in start-up.
  if (std::getenv(name) == nullptr) setenv(name, "1", 0);
}

}  // namespace

void default_renderer_environment() {
  default_to_one("WEBKIT_DISABLE_DMABUF_RENDERER");
  default_to_one("WEBKIT_DISABLE_COMPOSITING_MODE");
}

}  // namespace shell::webkit_compat
