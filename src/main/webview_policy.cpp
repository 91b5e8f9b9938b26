#include "main/webview_policy.h"

#include "shell/c_handle.h"
#include "shell/url.h"

namespace zorvi {

namespace {

template <class T>
using Held = shell::CHandle<T, g_object_unref>;

template <class T>
Held<T> hold(T* object) {
  return Held<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

std::optional<std::string> host_of(std::string_view address) {
  auto url = shell::Url::parse(address);
  if (!url || !url->host() || url->host()->empty()) return std::nullopt;
  return url->host();
}

void free_start_host(gpointer data, GClosure*) { delete static_cast<std::optional<std::string>*>(data); }

}  // namespace

PermissionKind permission_kind(GType request_type) {
  if (g_type_is_a(request_type, webkit_geolocation_permission_request_get_type())) return PermissionKind::geolocation;
  if (g_type_is_a(request_type, webkit_user_media_permission_request_get_type())) return PermissionKind::user_media;
  return PermissionKind::other;
}

bool permission_allowed(const char* page_uri, const std::optional<std::string>& start_host, PermissionKind kind) {
  if (!page_uri || !start_host) return false;
  auto page_host = host_of(page_uri);
  if (!page_host || *page_host != *start_host) return false;
  return kind == PermissionKind::geolocation || kind == PermissionKind::user_media;
}

std::optional<std::string> start_host_of(std::string_view start_url) {
  // The same rule that makes the start address the window's web address:
  // "http" in any letter case.
  if (start_url.size() < 4 || g_ascii_strncasecmp(start_url.data(), "http", 4) != 0) return std::nullopt;
  return host_of(start_url);
}

void enable_webview_media(WebKitWebView* view) {
  auto held = hold(view);
  if (!held) return;
  auto settings = hold(webkit_web_view_get_settings(held.get()));
  if (!settings) return;
  webkit_settings_set_enable_webrtc(settings.get(), TRUE);
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
}

void install_permission_policy(WebKitWebView* view, std::optional<std::string> start_host) {
  auto held = hold(view);
  if (!held) return;
  g_signal_connect_data(held.get(), "permission-request", G_CALLBACK(handle_permission_request),
                        new std::optional<std::string>(std::move(start_host)), free_start_host, GConnectFlags(0));
}

gboolean handle_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer start_host) {
  auto held = hold(view);
  const auto& host = *static_cast<const std::optional<std::string>*>(start_host);
  if (permission_allowed(webkit_web_view_get_uri(held.get()), host, permission_kind(G_TYPE_FROM_INSTANCE(request))))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace zorvi
