#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "shell/app_commands.h"

namespace {

using shell::Json;

TEST(AppCommands, AnswerFromTheApplicationsContext) {
  shell::AppContext context;
  context.identifier = "test.shell.app";
  context.product_name = "Test Product";
  context.version = "2.3.4";
  auto app = shell::Application::headless(std::move(context));

  struct Case {
    const char* command;
    Json answer;
  };
  const Case cases[] = {
      {"version", "2.3.4"},
      {"name", "Test Product"},
      {"identifier", "test.shell.app"},
      {"shell_version", "1.0.0"},
      {"supports_multiple_windows", true},
      {"register_listener", nullptr},
      {"remove_listener", nullptr},
  };
  for (const auto& c : cases) {
    auto answer = shell::app_command(*app, c.command);
    ASSERT_TRUE(answer) << c.command << ": " << answer.error();
    EXPECT_EQ(*answer, c.answer) << c.command;
  }
  for (const char* unknown : {"", "Version", "version ", "exit"}) {
    auto answer = shell::app_command(*app, unknown);
    ASSERT_FALSE(answer) << unknown;
    EXPECT_EQ(answer.error(), "Command plugin:app|" + std::string(unknown) + " not found");
  }
}

TEST(AppCommands, BundleTypeIsAnAppImageOnlyInsideOne) {
  auto app = shell::Application::headless({});
  const char* saved = g_getenv("APPIMAGE");
  const std::string kept = saved ? saved : "";
  g_unsetenv("APPIMAGE");
  EXPECT_EQ(shell::app_command(*app, "bundle_type").value_or("error"), Json(nullptr));
  g_setenv("APPIMAGE", "/tmp/some.AppImage", TRUE);
  EXPECT_EQ(shell::app_command(*app, "bundle_type").value_or("error"), Json("appimage"));
  if (saved)
    g_setenv("APPIMAGE", kept.c_str(), TRUE);
  else
    g_unsetenv("APPIMAGE");
}

}  // namespace
