#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/permissions.h"

namespace {

using Commands = std::vector<std::string>;

TEST(Permissions, KebabCaseTurnsUnderscoresIntoDashesOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"zorvi_open_window", "zorvi-open-window"},
      {"tts_speak", "tts-speak"},
      {"zorvi_signin_forget_here", "zorvi-signin-forget-here"},
      {"set_as_help_menu_for_nsapp", "set-as-help-menu-for-nsapp"},
      {"a__b_", "a--b-"},
      {"title", "title"},
      {"rd2_x", "rd2-x"},
  };
  for (const auto& [name, kebab] : cases) EXPECT_EQ(zorvi::kebab_case(name), kebab) << name;
}

TEST(Permissions, EveryProgramCommandHasItsOwnAllowAndDenyPair) {
  const auto manifests = zorvi::permission_manifests();
  const auto& app = manifests.at(std::string(zorvi::kAppManifestKey));
  EXPECT_FALSE(app.default_set);
  EXPECT_TRUE(app.sets.empty());

  std::set<std::string> expected;
  for (const auto name : zorvi::program_command_names()) {
    const std::string allow = "allow-" + zorvi::kebab_case(name);
    const std::string deny = "deny-" + zorvi::kebab_case(name);
    EXPECT_TRUE(expected.insert(allow).second) << "two names give " << allow;
    EXPECT_TRUE(expected.insert(deny).second) << "two names give " << deny;
    ASSERT_TRUE(app.permissions.contains(allow)) << allow;
    ASSERT_TRUE(app.permissions.contains(deny)) << deny;
    EXPECT_EQ(app.permissions.at(allow).commands_allow, Commands{std::string(name)});
    EXPECT_TRUE(app.permissions.at(allow).commands_deny.empty()) << allow;
    EXPECT_TRUE(app.permissions.at(deny).commands_allow.empty()) << deny;
    EXPECT_EQ(app.permissions.at(deny).commands_deny, Commands{std::string(name)});
  }
  std::set<std::string> identifiers;
  for (const auto& [identifier, permission] : app.permissions) {
    identifiers.insert(identifier);
    EXPECT_EQ(permission.identifier, identifier);
  }
  EXPECT_EQ(identifiers, expected);
}

TEST(Permissions, NamesThatShareAPrefixStayApart) {
  const auto manifests = zorvi::permission_manifests();
  const auto& permissions = manifests.at(std::string(zorvi::kAppManifestKey)).permissions;
  const std::pair<const char*, const char*> cases[] = {
      {"allow-zorvi-signin-forget", "zorvi_signin_forget"},
      {"allow-zorvi-signin-forget-here", "zorvi_signin_forget_here"},
      {"allow-rimo-devtools", "rimo_devtools"},
      {"allow-rimo-private-window", "rimo_private_window"},
      {"allow-rimo-set-options", "rimo_set_options"},
      {"allow-zorvi-open-window", "zorvi_open_window"},
      {"allow-zorvi-open-app-window", "zorvi_open_app_window"},
      {"allow-zorvi-tirvak-install", "zorvi_tirvak_install"},
      {"allow-zorvi-tirvak-installed", "zorvi_tirvak_installed"},
  };
  for (const auto& [identifier, command] : cases) {
    ASSERT_TRUE(permissions.contains(identifier)) << identifier;
    EXPECT_EQ(permissions.at(identifier).commands_allow, Commands{command}) << identifier;
  }
}

TEST(Permissions, ManifestsHoldTheirPermissionsAndDefaultSets) {
  struct Case {
    const char* key;
    size_t permissions;
    std::optional<size_t> default_members;
  };
  const Case cases[] = {
      {"__app-acl__", 60, std::nullopt},
      {"core", 0, 9},
      {"core:app", 30, 8},
      {"core:event", 8, 4},
      {"core:image", 10, 5},
      {"core:menu", 44, 22},
      {"core:path", 16, 8},
      {"core:resources", 2, 1},
      {"core:tray", 24, 12},
      {"core:webview", 36, 4},
      {"core:window", 156, 28},
  };
  const auto manifests = zorvi::permission_manifests();
  std::set<std::string> keys;
  for (const auto& [key, manifest] : manifests) keys.insert(key);
  std::set<std::string> expected_keys;
  for (const Case& c : cases) {
    expected_keys.insert(c.key);
    ASSERT_TRUE(manifests.contains(c.key)) << c.key;
    const auto& manifest = manifests.at(c.key);
    EXPECT_EQ(manifest.permissions.size(), c.permissions) << c.key;
    EXPECT_TRUE(manifest.sets.empty()) << c.key;
    ASSERT_EQ(manifest.default_set.has_value(), c.default_members.has_value()) << c.key;
    if (manifest.default_set) {
      EXPECT_EQ(manifest.default_set->identifier, "default") << c.key;
      EXPECT_EQ(manifest.default_set->description, "") << c.key;
      EXPECT_EQ(manifest.default_set->permissions.size(), *c.default_members) << c.key;
    }
  }
  EXPECT_EQ(keys, expected_keys);
}

TEST(Permissions, CoreDefaultSetGathersThePluginSetsInOrder) {
  const auto manifests = zorvi::permission_manifests();
  const Commands expected = {"core:path:default",      "core:event:default", "core:window:default",
                             "core:webview:default",   "core:app:default",   "core:image:default",
                             "core:resources:default", "core:menu:default",  "core:tray:default"};
  EXPECT_EQ(manifests.at("core").default_set->permissions, expected);
}

TEST(Permissions, CoreDefaultSetsAllowOnlyTheirOwnCommands) {
  const auto manifests = zorvi::permission_manifests();
  for (const auto& [key, manifest] : manifests) {
    if (!key.starts_with("core:")) continue;
    for (const std::string& member : manifest.default_set->permissions) {
      ASSERT_TRUE(manifest.permissions.contains(member)) << key << " " << member;
      const auto& permission = manifest.permissions.at(member);
      ASSERT_TRUE(member.starts_with("allow-")) << key << " " << member;
      ASSERT_EQ(permission.commands_allow.size(), 1u) << member;
      EXPECT_EQ("allow-" + zorvi::kebab_case(permission.commands_allow[0]), member);
      EXPECT_TRUE(permission.commands_deny.empty()) << member;
    }
    for (const auto& [identifier, permission] : manifest.permissions) {
      const bool allow = identifier.starts_with("allow-");
      EXPECT_TRUE(allow || identifier.starts_with("deny-")) << identifier;
      const Commands& commands = allow ? permission.commands_allow : permission.commands_deny;
      const Commands& other = allow ? permission.commands_deny : permission.commands_allow;
      ASSERT_EQ(commands.size(), 1u) << key << " " << identifier;
      EXPECT_TRUE(other.empty()) << key << " " << identifier;
      EXPECT_EQ(identifier, (allow ? "allow-" : "deny-") + zorvi::kebab_case(commands[0]));
    }
  }
}

TEST(Permissions, WindowChangingCoreCommandsAreOutsideTheDefaultSets) {
  const auto manifests = zorvi::permission_manifests();
  const std::pair<const char*, const char*> outside[] = {
      {"core:window", "allow-close"},
      {"core:window", "allow-set-size"},
      {"core:window", "allow-show"},
      {"core:window", "allow-create"},
      {"core:webview", "allow-create-webview"},
      {"core:webview", "allow-set-webview-zoom"},
  };
  for (const auto& [key, identifier] : outside) {
    const auto& manifest = manifests.at(key);
    EXPECT_TRUE(manifest.permissions.contains(identifier)) << identifier;
    const auto& members = manifest.default_set->permissions;
    EXPECT_EQ(std::find(members.begin(), members.end(), identifier), members.end()) << identifier;
  }
}

}  // namespace
