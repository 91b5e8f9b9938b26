#pragma once
// The program's capability: which windows, on which pages, may invoke which
// commands. Its definition is JSON; resolving it against the permission
// manifests gives the table the shell checks every invocation against.
#include <expected>
#include <string>
#include <string_view>

#include "shell/acl.h"

namespace zorvi {

// Expands the capability's permission identifiers ("allow-tts-speak" in the
// program's manifest, "core:window:allow-title", sets such as "core:default")
// into command keys ("tts_speak", "plugin:window|title"), each granted once
// for local pages and once per remote URL pattern, to the capability's window
// and webview labels. A "deny-" permission refuses its commands outright.
// The manifests are kept in the result. Errors are texts.
std::expected<shell::AccessControl, std::string> resolve_capability(std::string_view capability_json,
                                                                    const shell::Manifests& manifests);

}  // namespace zorvi
