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
using shell::UrlPattern;

std::string https(std::string_view host, std::string_view rest = "/") {
  return "https://" + std::string(host) + std::string(rest);
}

PageOrigin page(const std::string& address) {
  auto url = Url::parse(address);
  EXPECT_TRUE(url) << address;
  return PageOrigin::remote(url.value_or(*Url::parse("about:blank")));
}

TEST(Glob, MatchesWholeLabelsCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "mainx", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"zorvi-battle-*", "zorvi-battle-", true},
      {"zorvi-battle-*", "zorvi-battle-7", true},
      {"zorvi-battle-*", "zorvi-battle", false},
      {"zorvi-battle-*", "Zorvi-battle-7", false},
      {"private-*", "private-", true},
      {"private-*", "private-a-b", true},
      {"private-*", "private", false},
      {"*", "", true},
      {"*", "any label", true},
      {"", "", true},
      {"", "x", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYc-", false},
      {"a*c", "acc", true},
      {"a**b", "ab", true},
      {"*-x", "y-x-x", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Glob(c.pattern).matches(c.label), c.matches) << c.pattern << " vs " << c.label;
}

TEST(UrlPattern, RefusesWhatIsNoOriginPattern) {
  const char* bad[] = {"",
                       "app.zorvi.ir",
                       "https://",
                       "about:blank",
                       "https://*",
                       "https://a*.zorvi.ir",
                       "https://*.*.zorvi.ir",
                       "https://u:p@app.zorvi.ir",
                       "https://app.zorvi.ir:99999"};
  for (const char* source : bad) EXPECT_FALSE(UrlPattern::compile(source)) << source;
  const auto pattern = UrlPattern::compile("https://*.zorvi.ir");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->source(), "https://*.zorvi.ir");
}

TEST(UrlPattern, MatchesHostsOverTheGivenSchemeAndPort) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"https://app.zorvi.ir", "https://app.zorvi.ir/app/wendle?standalone=1&sv=1.1.0.15", true},
      {"https://app.zorvi.ir", "https://app.zorvi.ir", true},
      {"https://app.zorvi.ir", "https://APP.zorvi.ir:443/x#f", true},
      {"https://app.zorvi.ir", "https://user@app.zorvi.ir/", true},
      {"https://app.zorvi.ir/", "https://app.zorvi.ir/deep/path?q", true},
      {"https://app.zorvi.ir", "http://app.zorvi.ir/", false},
      {"https://app.zorvi.ir", "wss://app.zorvi.ir/", false},
      {"https://app.zorvi.ir", "https://app.zorvi.ir:8443/", false},
      {"https://app.zorvi.ir", "https://www.zorvi.ir/", false},
      {"https://app.zorvi.ir", "https://app.zorvi.ir.evil.test/", false},
      {"https://*.zorvi.ir", "https://a.b.zorvi.ir/x", true},
      {"https://*.zorvi.ir", "https://app.zorvi.ir/", true},
      {"https://*.zorvi.ir", "https://zorvi.ir/", false},
      {"https://*.zorvi.ir", "https://evilzorvi.ir/", false},
      {"https://*.zorvi.ir", "https://zorvi.ir.evil.test/", false},
      {"https://*.zorvi.ir", "https://a.zorvi.ir:8443/", false},
      {"https://*.zorvi.ir", "http://a.zorvi.ir/", false},
      {"https://app.zorvi.ir:8443", "https://app.zorvi.ir:8443/", true},
      {"https://app.zorvi.ir:8443", "https://app.zorvi.ir/", false},
      {"https://app.zorvi.ir/app/*", "https://app.zorvi.ir/app/wendle", true},
      {"https://app.zorvi.ir/app/*", "https://app.zorvi.ir/other", false},
      {"https://h.test/*?a=1", "https://h.test/x?a=1", true},
      {"https://h.test/*?a=1", "https://h.test/x?a=2", false},
      {"https://bücher.de", "https://xn--bcher-kva.de/", true},
      {"zorvi://localhost", "zorvi://localhost/index.html", true},
  };
  for (const Case& c : cases) {
    const auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    const auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(pattern->matches(*url), c.matches) << c.pattern << " vs " << c.url;
  }
}

TEST(AccessControl, DeniedWinsAndEachEntryNeedsItsContextAndALabel) {
  AccessControl acl;
  const auto remote = UrlPattern::compile("https://h.test");
  acl.allow("local_only", {{true, std::nullopt, {Glob("main")}, {}}});
  acl.allow("remote_only", {{false, remote, {Glob("main")}, {}}});
  acl.allow("by_webview", {{true, std::nullopt, {}, {Glob("panel-*")}}});
  acl.allow("refused", {{true, std::nullopt, {Glob("main")}, {}}});
  acl.deny("refused");
  acl.deny("never_allowed");

  const PageOrigin local = PageOrigin::local_page();
  const PageOrigin on_host = page("https://h.test/x");
  const PageOrigin no_address{false, std::nullopt};

  EXPECT_TRUE(acl.allows("local_only", "main", "main", local));
  EXPECT_FALSE(acl.allows("local_only", "main", "main", on_host));
  EXPECT_TRUE(acl.allows("remote_only", "main", "main", on_host));
  EXPECT_FALSE(acl.allows("remote_only", "main", "main", local));
  EXPECT_FALSE(acl.allows("remote_only", "main", "main", no_address));
  EXPECT_FALSE(acl.allows("remote_only", "other", "other", on_host));
  EXPECT_TRUE(acl.allows("by_webview", "other", "panel-1", local));
  EXPECT_FALSE(acl.allows("by_webview", "panel-1", "other", local));
  EXPECT_FALSE(acl.allows("refused", "main", "main", local));
  EXPECT_FALSE(acl.allows("never_allowed", "main", "main", local));
  EXPECT_FALSE(acl.allows("unknown", "main", "main", local));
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
