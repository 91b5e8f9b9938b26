// The features' command tables against what is built from them and what must
// agree with them: the dispatcher, the permission manifests and the
// capability file the program grants its pages from.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "embedded.h"
#include "main/dispatch.h"
#include "main/permissions.h"

namespace {

std::vector<const zorvi::CommandEntry*> table_commands() {
  std::vector<const zorvi::CommandEntry*> all;
  for (const auto& table : zorvi::command_tables())
    for (const auto& command : table) all.push_back(&command);
  return all;
}

std::set<std::string> granted_by_capability_file() {
  const auto capability = nlohmann::json::parse(embedded::kCapabilityJson);
  std::set<std::string> granted;
  for (const auto& permission : capability.at("permissions")) granted.insert(permission.get<std::string>());
  return granted;
}

TEST(CommandTables, EveryCommandIsDispatchedToItsOwnEntry) {
  std::set<std::string> names;
  for (const auto* command : table_commands()) {
    EXPECT_TRUE(names.insert(std::string(command->name)).second) << "two tables hold " << command->name;
    EXPECT_NE(command->handler, nullptr) << command->name;
    EXPECT_EQ(zorvi::match_command(command->name), command) << command->name;
  }
  EXPECT_FALSE(names.empty());
}

TEST(CommandTables, EveryCommandHasItsAllowAndDenyPermission) {
  const auto manifests = zorvi::permission_manifests();
  const auto& app = manifests.at(std::string(zorvi::kAppManifestKey));
  for (const auto* command : table_commands()) {
    const std::string form = zorvi::kebab_case(command->name);
    const auto allow = app.permissions.find("allow-" + form);
    const auto deny = app.permissions.find("deny-" + form);
    ASSERT_NE(allow, app.permissions.end()) << command->name;
    ASSERT_NE(deny, app.permissions.end()) << command->name;
    EXPECT_EQ(allow->second.commands_allow, std::vector<std::string>{std::string(command->name)});
    EXPECT_EQ(deny->second.commands_deny, std::vector<std::string>{std::string(command->name)});
  }
}

TEST(CommandTables, TheCapabilityFileGrantsEveryCommandAndNothingUnknown) {
  const auto granted = granted_by_capability_file();
  for (const auto* command : table_commands())
    EXPECT_TRUE(granted.contains("allow-" + zorvi::kebab_case(command->name))) << command->name;

  std::set<std::string> program;
  for (const auto name : zorvi::program_command_names()) program.insert("allow-" + zorvi::kebab_case(name));
  for (const auto& permission : granted) {
    if (permission.starts_with("core:")) continue;
    EXPECT_TRUE(program.contains(permission)) << permission << " names no command of the program";
  }
}

TEST(CommandTables, GrantedNamesWithoutAHandlerStayUnknownToTheDispatcher) {
  std::set<std::string_view> in_tables;
  for (const auto* command : table_commands()) in_tables.insert(command->name);
  std::vector<std::string_view> without_handler;
  for (const auto name : zorvi::program_command_names())
    if (!in_tables.contains(name)) without_handler.push_back(name);
  EXPECT_EQ(without_handler, (std::vector<std::string_view>{"rimo_devtools", "rimo_private_window", "rimo_set_options"}));
  for (const auto name : without_handler) EXPECT_EQ(zorvi::match_command(name), nullptr) << name;
}

TEST(CommandTables, WhereEachCommandRuns) {
  // Waiting commands (windows being made, child processes, the keyring) run
  // as tasks; the rest answer on the main thread.
  const std::set<std::string_view> tasks = {
      "zorvi_window_ctl",    "zorvi_open_window",     "zorvi_tirvak_install", "zorvi_tirvak_installed",
      "zorvi_rd_start",      "zorvi_rd_info",         "zorvi_rd_new_password", "zorvi_rd_set_password",
      "zorvi_signin_mint",   "zorvi_signin_share",    "zorvi_signin_forget",  "zorvi_signin_forget_here"};
  for (const auto* command : table_commands())
    EXPECT_EQ(command->runs == zorvi::Runs::as_task, tasks.contains(command->name)) << command->name;
}

}  // namespace
