// Remote-desktop rules that need no engine: the password check, the info
// object, the engine candidates and, in this build, the refusal.
#include <gtest/gtest.h>

#include <future>

#include "common/panel.h"
#include "main/dispatch.h"
#include "remote/remote_desktop.h"
#include "shell/application.h"
#include "shell/text.h"

namespace {

using shell::Json;
namespace remote = zorvi::remote;

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(RemoteDesktopPassword, LengthInCharactersAndBytesAndNoQuotes) {
  struct Case {
    std::string password;
    bool accepted;
  } cases[] = {
      {"abcdefgh", true},
      {"abcdefg", false},
      {repeat("\u0633", 8), true},    // 8 characters, 16 bytes
      {repeat("\u0633", 7), false},   // 14 bytes, but 7 characters
      {repeat("\u0633", 64), true},   // 128 bytes
      {repeat("\u0633", 65), false},  // 130 bytes
      {repeat("a", 128), true},
      {repeat("a", 129), false},
      {"abcd'efgh", false},
      {"abcd\"efgh", false},
      {"with spaces ok", true},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(remote::is_acceptable_password(c.password), c.accepted)
        << shell::char_count(c.password) << " characters, " << c.password.size() << " bytes";
}

TEST(RemoteDesktopInfo, FirstObjectLineWithInstalledAndIdRule) {
  struct Case {
    const char* output;  // the engine's output, already trimmed
    const char* info;
  } cases[] = {
      {"ZorviRD 2.1 ready\n{\"service\":true,\"id\":\"123 456 789\"}", R"({"id":"123 456 789","installed":true,"service":true})"},
      {"{\"service\":false,\"id\":\"123\"}", R"({"id":null,"installed":true,"service":false})"},
      {"{\"id\":\"123\",\"version\":\"2.1\"}", R"({"id":null,"installed":true,"version":"2.1"})"},
      {"{\"service\":\"true\",\"id\":\"123\"}", R"({"id":null,"installed":true,"service":"true"})"},
      {"{\"service\":1,\"id\":\"123\"}", R"({"id":null,"installed":true,"service":1})"},
      {"{\"service\":true}", R"({"installed":true,"service":true})"},
      {"{\"installed\":false,\"service\":true,\"id\":7}", R"({"id":7,"installed":true,"service":true})"},
      {"no object here\nnor here", R"({"id":null,"installed":true})"},
      {"", R"({"id":null,"installed":true})"},
      {"{\"service\":true,\"id\":\"1\"} trailing", R"({"id":null,"installed":true})"},
      // The first line that begins with "{" is the one, even when it does not parse.
      {"{broken\n{\"service\":true,\"id\":\"1\"}", R"({"id":null,"installed":true})"},
      {"banner\r\n  \t{\"service\":true,\"id\":\"2\"}\r\nbye", R"({"id":"2","installed":true,"service":true})"},
      {"[1,2]\n{\"z\":1,\"a\":{\"k\":[true]}}", R"({"a":{"k":[true]},"id":null,"installed":true,"z":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(remote::parse_rd_info(c.output).dump(), c.info) << c.output;
}

TEST(RemoteDesktopEngine, BesideTheProgramFirstThenTheSystemPaths) {
  using Paths = std::vector<std::filesystem::path>;
  EXPECT_EQ(remote::rd_engine_candidates(std::filesystem::path("/opt/zv/bin/zorvi-wendle")),
            (Paths{"/opt/zv/bin/engine/zorviremotedesktop", "/opt/zorvi-remote-desktop/zorviremotedesktop",
                   "/usr/bin/zorviremotedesktop"}));
  EXPECT_EQ(remote::rd_engine_candidates(std::nullopt),
            (Paths{"/opt/zorvi-remote-desktop/zorviremotedesktop", "/usr/bin/zorviremotedesktop"}));
  EXPECT_EQ(remote::rd_engine_candidates(std::filesystem::path("zorvi-wendle")),
            (Paths{"/opt/zorvi-remote-desktop/zorviremotedesktop", "/usr/bin/zorviremotedesktop"}));
}

TEST(RemoteDesktopPanel, FeatureTestLooksForThePathAnywhere) {
  EXPECT_FALSE(remote::is_remote_desktop_panel(zorvi::PANEL_URL()));
  EXPECT_TRUE(remote::is_remote_desktop_panel("https://app.example/app/remote-desktop?standalone=1"));
  EXPECT_TRUE(remote::is_remote_desktop_panel("https://app.example/app/wendle?next=/app/remote-desktop"));
  EXPECT_FALSE(remote::is_remote_desktop_panel("https://app.example/app/remote_desktop"));
  EXPECT_FALSE(remote::is_remote_desktop_panel("https://app.example/App/Remote-Desktop"));
}

// In this build (the wendle panel) every remote-desktop command refuses,
// whatever its argument.
TEST(RemoteDesktopCommands, AnswerNotTheRemoteDesktopAppInThisBuild) {
  auto app = shell::Application::headless({});
  struct Case {
    const char* command;
    Json args;
  } cases[] = {
      {"zorvi_rd_start", Json::object()},
      {"zorvi_rd_info", Json::object()},
      {"zorvi_rd_new_password", Json::object()},
      {"zorvi_rd_set_password", Json{{"password", "a good password"}}},
      {"zorvi_rd_set_password", Json{{"password", "short"}}},
      {"zorvi_rd_set_password", Json{{"password", "it's quoted"}}},
  };
  for (auto& c : cases) {
    auto answer = std::make_shared<std::promise<shell::Answer>>();
    shell::Invocation inv{c.command, c.args, nullptr, app.get(),
                          shell::Resolver([answer](shell::Answer a) { answer->set_value(std::move(a)); })};
    ASSERT_TRUE(zorvi::invoke_dispatch(std::move(inv))) << c.command;
    auto future = answer->get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.command;
    auto got = future.get();
    ASSERT_FALSE(got.has_value()) << c.command;
    EXPECT_EQ(got.error(), "not the remote-desktop app") << c.command;
  }
}

}  // namespace
