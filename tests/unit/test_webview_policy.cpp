// The main webview's permission decision: location and camera/microphone for
// pages of the start host only.
#include <gtest/gtest.h>

#include "main/webview_policy.h"

namespace {

using zorvi::PermissionKind;

TEST(PermissionPolicy, OnlyLocationAndMediaOnTheStartHost) {
  const std::optional<std::string> start = "app.zorvi.ir";
  const std::optional<std::string> none;
  struct Case {
    const char* page;
    std::optional<std::string> start_host;
    PermissionKind kind;
    bool allowed;
  } cases[] = {
      {"https://app.zorvi.ir/app/wendle?standalone=1", start, PermissionKind::geolocation, true},
      {"https://app.zorvi.ir/app/wendle", start, PermissionKind::user_media, true},
      {"https://app.zorvi.ir/app/wendle", start, PermissionKind::other, false},
      // Only the host counts: scheme, port and path do not.
      {"http://app.zorvi.ir:8080/elsewhere", start, PermissionKind::user_media, true},
      {"HTTPS://APP.ZORVI.IR/", start, PermissionKind::geolocation, true},
      {"https://www.zorvi.ir/app/wendle", start, PermissionKind::geolocation, false},
      {"https://x.app.zorvi.ir/", start, PermissionKind::user_media, false},
      {"https://app.zorvi.ir.evil.example/", start, PermissionKind::geolocation, false},
      {"https://foreign.example/", start, PermissionKind::user_media, false},
      {"zorvi://localhost/index.html", start, PermissionKind::geolocation, false},
      {"about:blank", start, PermissionKind::geolocation, false},
      {"not an address", start, PermissionKind::geolocation, false},
      {nullptr, start, PermissionKind::geolocation, false},
      {"https://app.zorvi.ir/", none, PermissionKind::geolocation, false},
      {"https://app.zorvi.ir/", none, PermissionKind::user_media, false},
      // An empty host is no host: it never equals another empty one.
      {"file:///tmp/page.html", std::string(), PermissionKind::geolocation, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zorvi::permission_allowed(c.page, c.start_host, c.kind), c.allowed)
        << (c.page ? c.page : "(no page)") << " start=" << c.start_host.value_or("(none)")
        << " kind=" << static_cast<int>(c.kind);
  }
}

// WebKit's own request types, as the handler sees them, on the panel page of
// the start host: location and camera/microphone are let through, the rest
// (notifications above all) refused.
TEST(PermissionPolicy, WebKitRequestTypesOnTheStartHost) {
  const std::optional<std::string> start = "app.zorvi.ir";
  const char* panel = "https://app.zorvi.ir/app/wendle?standalone=1&sv=1.1.0.15";
  struct Case {
    const char* name;
    GType type;
    bool allowed;
  } cases[] = {
      {"geolocation", webkit_geolocation_permission_request_get_type(), true},
      {"user media", webkit_user_media_permission_request_get_type(), true},
      {"notification", webkit_notification_permission_request_get_type(), false},
      {"pointer lock", webkit_pointer_lock_permission_request_get_type(), false},
      {"device info", webkit_device_info_permission_request_get_type(), false},
      {"media key system", webkit_media_key_system_permission_request_get_type(), false},
      {"website data access", webkit_website_data_access_permission_request_get_type(), false},
      {"clipboard", webkit_clipboard_permission_request_get_type(), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zorvi::permission_allowed(panel, start, zorvi::permission_kind(c.type)), c.allowed) << c.name;
}

TEST(PermissionPolicy, StartHostComesFromHttpStartAddressesOnly) {
  struct Case {
    const char* start_url;
    std::optional<std::string> host;
  } cases[] = {
      {"https://app.zorvi.ir/app/wendle?standalone=1&sv=1.1.0.15", "app.zorvi.ir"},
      {"https://App.Zorvi.IR:443/app/other", "app.zorvi.ir"},
      {"HTTPS://app.zorvi.ir/app/other", "app.zorvi.ir"},
      {"http://app.zorvi.ir/", "app.zorvi.ir"},
      {"zorvi://localhost/index.html", std::nullopt},
      {"index.html", std::nullopt},
      {"htt", std::nullopt},
      {"https://", std::nullopt},
      {"httpx:///path", std::nullopt},  // begins with "http" but names no host
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(zorvi::start_host_of(c.start_url), c.host) << c.start_url;
}

}  // namespace
