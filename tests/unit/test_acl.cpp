#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "build_config.h"
#include "embedded.h"
#include "main/capabilities.h"
#include "main/permissions.h"
#include "shell/acl.h"

namespace {

using shell::AccessControl;
using shell::Glob;
using shell::PageOrigin;
using shell::Url;

std::string https(std::string_view host, std::string_view rest = "/") {
  return "https://" + std::string(host) + std::string(rest);
}

PageOrigin page(const std::string& address) {
  auto url = Url::parse(address);
  EXPECT_TRUE(url) << address;
  return PageOrigin::remote(url.value_or(*Url::parse("about:blank")));
}

// Every key the program's capability grants, written out by hand.
std::set<std::string> granted_keys() {
  std::set<std::string> keys = {
      "rimo_devtools",
      "rimo_private_window",
      "rimo_set_options",
      "zorvi_app_ready",
      "zorvi_gate_open",
      "zorvi_gate_show",
      "zorvi_open_app_window",
      "zorvi_open_window",
      "zorvi_window_ctl",
      "tts_available",
      "tts_speak",
      "tts_stop",
      "zorvi_update_begin",
      "zorvi_update_chunk",
      "zorvi_update_install",
      "zorvi_tirvak_begin",
      "zorvi_tirvak_chunk",
      "zorvi_tirvak_cancel",
      "zorvi_tirvak_install",
      "zorvi_tirvak_installed",
      "zorvi_tirvak_launch",
      "zorvi_rd_info",
      "zorvi_rd_new_password",
      "zorvi_rd_set_password",
      "zorvi_rd_start",
      "zorvi_signin_state",
      "zorvi_signin_mint",
      "zorvi_signin_share",
      "zorvi_signin_forget",
      "zorvi_signin_forget_here",
  };
  const std::vector<std::pair<std::string, std::vector<std::string>>> plugins = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "version", "shell_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                  "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                  "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                  "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                  "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                  "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                  "scale_factor",       "scene_identifier",   "theme",           "title"}},
  };
  for (const auto& [plugin, commands] : plugins)
    for (const auto& command : commands) keys.insert("plugin:" + plugin + "|" + command);
  return keys;
}

class ProgramCapability : public ::testing::Test {
 protected:
  void SetUp() override {
    auto resolved = zorvi::resolve_capability(embedded::kCapabilityJson, zorvi::permission_manifests());
    ASSERT_TRUE(resolved) << resolved.error();
    acl = std::move(*resolved);
  }

  // The key is granted for every one of the capability's keys, or for none.
  void expect_all(const std::string& window, const PageOrigin& origin, bool granted) {
    for (const auto& key : granted_keys())
      EXPECT_EQ(acl.allows(key, window, window, origin), granted) << key << " in '" << window << "'";
  }

  AccessControl acl;
  const std::string panel = https(build::kAppHost, "/app/wendle?standalone=1&sv=1.1.0.15");
};

TEST_F(ProgramCapability, ResolvesToFourEqualEntriesPerKey) {
  std::set<std::string> keys;
  for (const auto& [key, grants] : acl.allowed()) keys.insert(key);
  EXPECT_EQ(keys, granted_keys());
  EXPECT_TRUE(acl.denied().empty());

  const std::vector<std::string> remote = {"https://" + std::string(build::kAppHost),
                                           "https://" + std::string(build::kSecondHost),
                                           "https://*." + std::string(build::kDomain)};
  const std::vector<std::string> windows = {"main", "zorvi-battle-*", "private-*"};
  for (const auto& [key, grants] : acl.allowed()) {
    ASSERT_EQ(grants.size(), 4u) << key;
    for (size_t i = 0; i < grants.size(); ++i) {
      const shell::Grant& grant = grants[i];
      EXPECT_EQ(grant.local, i == 0) << key;
      if (i > 0) {
        ASSERT_TRUE(grant.remote) << key;
        EXPECT_EQ(grant.remote->source(), remote[i - 1]) << key;
      }
      std::vector<std::string> sources;
      for (const Glob& glob : grant.windows) sources.push_back(glob.source());
      EXPECT_EQ(sources, windows) << key;
      EXPECT_TRUE(grant.webviews.empty()) << key;
    }
  }
}

TEST_F(ProgramCapability, GrantsTheListedWindowsOnThePanel) {
  for (const char* window : {"main", "zorvi-battle-", "zorvi-battle-2", "private-", "private-tab"})
    expect_all(window, page(panel), true);
  for (const char* window : {"zorvi-game", "Main", "MAIN", "mainx", "main-", "private", "zorvi-battle", ""})
    expect_all(window, page(panel), false);
}

TEST_F(ProgramCapability, GrantsLocalPagesAndHttpsPagesOfThePlatformDomain) {
  expect_all("main", PageOrigin::local_page(), true);
  expect_all("main", page(https(build::kAppHost)), true);
  expect_all("main", page(https(build::kSecondHost, "/any?x#y")), true);
  expect_all("main", page(https(std::string("a.b.") + build::kDomain, "/deep")), true);

  expect_all("main", page("http://" + std::string(build::kAppHost) + "/app/wendle"), false);
  expect_all("main", page(https(build::kDomain)), false);
  expect_all("main", page(https(std::string(build::kAppHost) + ":8443")), false);
  expect_all("main", page(https(std::string("evil") + build::kDomain)), false);
  expect_all("main", page(https(std::string(build::kAppHost) + ".evil.test")), false);
  expect_all("main", page("https://example.com/"), false);
  expect_all("zorvi-game", PageOrigin::local_page(), false);
}

TEST_F(ProgramCapability, RefusesCommandsOutsideTheLists) {
  const char* refused[] = {"plugin:window|close",
                           "plugin:window|set_size",
                           "plugin:window|show",
                           "plugin:window|create",
                           "plugin:webview|create_webview",
                           "plugin:webview|set_webview_zoom",
                           "plugin:app|exit",
                           "plugin:window|Title",
                           "window|title",
                           "plugin:window|title ",
                           "ZORVI_WINDOW_CTL",
                           "zorvi_unknown",
                           ""};
  for (const char* key : refused) {
    EXPECT_FALSE(acl.allows(key, "main", "main", page(panel))) << key;
    EXPECT_FALSE(acl.allows(key, "main", "main", PageOrigin::local_page())) << key;
  }
}

std::string capability_with(const std::string& permissions, const std::string& urls = R"(["https://h.test"])") {
  return R"({"identifier": "t", "windows": ["main"], "local": true, "remote": {"urls": )" + urls +
         R"(}, "permissions": )" + permissions + "}";
}

TEST(ResolveCapability, DenyPermissionsRefuseWhatOthersAllow) {
  const auto acl = zorvi::resolve_capability(
      capability_with(R"(["core:window:default", "core:window:deny-title", "allow-tts-speak", "deny-tts-speak",
                          "core:event"])"),
      zorvi::permission_manifests());
  ASSERT_TRUE(acl) << acl.error();
  const PageOrigin local = PageOrigin::local_page();
  EXPECT_TRUE(acl->allows("plugin:window|inner_size", "main", "", local));
  EXPECT_TRUE(acl->allows("plugin:event|listen", "main", "", local));
  EXPECT_FALSE(acl->allows("plugin:window|title", "main", "", local));
  EXPECT_FALSE(acl->allows("tts_speak", "main", "", local));
  EXPECT_FALSE(acl->allows("tts_stop", "main", "", local));
  EXPECT_FALSE(acl->allows("plugin:path|join", "main", "", local));
}

TEST(ResolveCapability, ReportsBadDefinitions) {
  const auto manifests = zorvi::permission_manifests();
  const std::string bad[] = {
      "not json",
      "[]",
      capability_with(R"(["allow-no-such-command"])"),
      capability_with(R"(["core:window:allow-no-such-command"])"),
      capability_with(R"(["core:nothing:default"])"),
      capability_with(R"(["__app-acl__:default"])"),
      capability_with(R"("allow-tts-speak")"),
      capability_with(R"([1])"),
      capability_with(R"(["allow-tts-speak"])", R"(["https://"])"),
      capability_with(R"(["allow-tts-speak"])", R"(["not a url"])"),
      R"({"windows": "main", "permissions": []})",
      R"({"local": "yes", "permissions": []})",
  };
  for (const std::string& text : bad) {
    const auto acl = zorvi::resolve_capability(text, manifests);
    EXPECT_FALSE(acl) << text;
    if (!acl) {
      EXPECT_FALSE(acl.error().empty()) << text;
    }
  }
}

TEST(ResolveCapability, RefusesSetsThatIncludeThemselves) {
  shell::Manifests manifests = zorvi::permission_manifests();
  manifests["core:event"].sets["loop"] = {"loop", "", {"core:event:loop"}};
  const auto acl = zorvi::resolve_capability(capability_with(R"(["core:event:loop"])"), manifests);
  EXPECT_FALSE(acl);
}

}  // namespace
