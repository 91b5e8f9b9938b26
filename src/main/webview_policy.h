#pragma once
// The main webview's media settings and its answer to permission requests:
// location, camera and microphone for pages of the start host, nothing else.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

namespace zorvi {

enum class PermissionKind { geolocation, user_media, other };

// What a permission request of `request_type` asks for.
PermissionKind permission_kind(GType request_type);

// Whether a request of `kind` from the page at `page_uri` (null: the view has
// no page) is allowed. Only the hosts are compared, byte for byte.
bool permission_allowed(const char* page_uri, const std::optional<std::string>& start_host, PermissionKind kind);

// The host of `start_url` when it begins with "http" (any letter case),
// parses and has one.
std::optional<std::string> start_host_of(std::string_view start_url);

// Main thread. Turns WebRTC and media streams on.
void enable_webview_media(WebKitWebView* view);

// Main thread. Answers every permission request of `view` with
// handle_permission_request, which owns a copy of `start_host`.
void install_permission_policy(WebKitWebView* view, std::optional<std::string> start_host);

// The "permission-request" handler; `start_host` is the connection's
// std::optional<std::string>. Always answers the request and returns TRUE.
gboolean handle_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer start_host);

}  // namespace zorvi
