#include <glib.h>
#include <gtest/gtest.h>

#include "shell/application.h"
#include "shell/path_commands.h"

namespace {

using shell::Json;

shell::Answer path(const std::string& cmd, Json args) {
  shell::Invocation inv{"plugin:path|" + cmd, std::move(args), nullptr, nullptr, {}};
  return shell::path_command(inv, cmd);
}

TEST(PathCommands, LexicalOperations) {
  struct Case {
    const char* cmd;
    const char* args;
    std::optional<Json> expected;  // nullopt: an error
  } cases[] = {
      {"basename", R"({"path": "/a/b/file.tar.gz"})", Json("file.tar.gz")},
      {"basename", R"({"path": "/a/b/file.tar.gz", "ext": ".gz"})", Json("file.tar")},
      {"basename", R"({"path": "/a/b/"})", Json("b")},
      // A name that is nothing but the extension keeps it.
      {"basename", R"({"path": "/a/.gz", "ext": ".gz"})", Json(".gz")},
      {"dirname", R"({"path": "/a/b/c.txt"})", Json("/a/b")},
      {"dirname", R"({"path": "c.txt"})", std::nullopt},
      {"extname", R"({"path": "/a/b/c.txt"})", Json("txt")},
      {"extname", R"({"path": "/a/b/c"})", std::nullopt},
      {"extname", R"({"path": "/a/file."})", std::nullopt},
      {"is_absolute", R"({"path": "/a"})", Json(true)},
      {"is_absolute", R"({"path": "a/b"})", Json(false)},
      {"normalize", R"({"path": "/a/./b/../c/"})", Json("/a/c")},
      {"normalize", R"({"path": ""})", Json(".")},
      {"normalize", R"({"path": "/"})", Json("/")},
      {"join", R"({"paths": ["/a", "b", "../c"]})", Json("/a/c")},
      {"join", R"({"paths": ["a", 3]})", std::nullopt},
      {"basename", R"({})", std::nullopt},
      {"no_such", R"({"path": "/"})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = path(c.cmd, Json::parse(c.args));
    if (c.expected) {
      ASSERT_TRUE(got.has_value()) << c.cmd << " " << c.args << ": " << got.error();
      EXPECT_EQ(*got, *c.expected) << c.cmd << " " << c.args;
    } else {
      EXPECT_FALSE(got.has_value()) << c.cmd << " " << c.args << " gave " << got->dump();
    }
  }
}

TEST(PathCommands, DirectoriesOfTheUserAndTheApplication) {
  shell::AppContext context;
  context.identifier = "io.example.app";
  auto app = shell::Application::headless(std::move(context));
  auto run = [&](Json args) {
    shell::Invocation inv{"plugin:path|resolve_directory", std::move(args), nullptr, app.get(), {}};
    return shell::path_command(inv, "resolve_directory");
  };
  auto data = run({{"directory", "AppData"}, {"path", "x/../y"}});
  ASSERT_TRUE(data.has_value()) << data.error();
  EXPECT_EQ(*data, std::string(g_get_user_data_dir()) + "/io.example.app/y");
  auto home = run({{"directory", "Home"}});
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(*home, std::string(g_get_home_dir()));
  auto unknown = run({{"directory", "Nowhere"}});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "unknown path: Nowhere");
}

}  // namespace
