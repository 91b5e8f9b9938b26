/*
 * Runs the path commands through shell::path_command and compares their answers, a JSON value or
 * an error text. Purely lexical commands are checked by table, without an application. Named
 * directories need a headless application, whose identifier becomes part of the expected paths.
 * The last test deletes its own working directory to separate the commands that depend on it from
 * those that must go on working.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "shell/application.h"
#include "shell/path_commands.h"

namespace {

using shell::Json;

// Builds the invocation by hand with null pointers, the second of which stands where the directory
// test passes its application. It therefore suits only commands that need no application.
shell::Answer path(const std::string& cmd, Json args) {
  shell::Invocation inv{"plugin:path|" + cmd, std::move(args), nullptr, nullptr, {}};
  return shell::path_command(inv, cmd);
}

TEST(PathCommands, LexicalOperations) {
  struct Case {
    const char* cmd;
    const char* args;
    // The table fixes some less obvious rules. A trailing slash does not count as a name, so
    // dirname of /a/b/ is /a, and .. is resolved before the last name is removed, so /a/b/../c.txt
    // also gives /a. extname answers without the dot and fails when nothing follows it.
    // Normalizing an empty path gives a single dot. Missing or wrongly typed arguments and unknown
    // commands are errors.
    std::optional<Json> expected;  // nullopt: an error
  } cases[] = {
      {"basename", R"({"path": "/a/b/file.tar.gz"})", Json("file.tar.gz")},
      {"basename", R"({"path": "/a/b/file.tar.gz", "ext": ".gz"})", Json("file.tar")},
      {"basename", R"({"path": "/a/b/"})", Json("b")},
      // A name that is nothing but the extension keeps it.
      {"basename", R"({"path": "/a/.gz", "ext": ".gz"})", Json(".gz")},
      {"dirname", R"({"path": "/a/b/c.txt"})", Json("/a/b")},
      {"dirname", R"({"path": "c.txt"})", std::nullopt},
      {"dirname", R"({"path": "/a/b/"})", Json("/a")},
      {"dirname", R"({"path": "/a/b/../c.txt"})", Json("/a")},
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
      {"join", R"({"paths": "/a"})", std::nullopt},
      {"basename", R"({})", std::nullopt},
      {"no_such", R"({"path": "/"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    auto got = path(c.cmd, Json::parse(c.args));
    // JSON false is an expected value too; testing the optional asks only whether there is one.
    if (c.expected) {
      ASSERT_TRUE(got.has_value()) << c.cmd << " " << c.args << ": " << got.error();
      EXPECT_EQ(*got, *c.expected) << c.cmd << " " << c.args;
    } else {
      EXPECT_FALSE(got.has_value()) << c.cmd << " " << c.args << " gave " << got->dump();
    }
  }
}

TEST(PathCommands, ResolveStartsFromTheWorkingDirectory) {
  // GLib returns a newly allocated string here, which g_autofree releases when the test ends.
  g_autofree char* cwd = g_get_current_dir();
  auto got = path("resolve", Json::parse(R"({"paths": ["a", "./b"]})"));
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(*got, std::string(cwd) + "/a/b");
}

TEST(PathCommands, DirectoriesOfTheUserAndTheApplication) {
  shell::AppContext context;
  // The directories whose names begin with App end in this identifier, and AppLog adds logs below
  // it.
  context.identifier = "io.example.app";
  auto app = shell::Application::headless(std::move(context));
  // Captures the application by reference and lends its raw pointer to the invocation, so app has
  // to outlive the calls.
  auto run = [&](Json args) {
    shell::Invocation inv{"plugin:path|resolve_directory", std::move(args), nullptr, app.get(), {}};
    return shell::path_command(inv, "resolve_directory");
  };
  // The path argument is appended and then normalized: x/../y leaves only y below the
  // application's directory.
  auto data = run({{"directory", "AppData"}, {"path", "x/../y"}});
  ASSERT_TRUE(data.has_value()) << data.error();
  EXPECT_EQ(*data, std::string(g_get_user_data_dir()) + "/io.example.app/y");
  // Without a path the answer is the directory itself, with no slash added.
  auto home = run({{"directory", "Home"}});
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(*home, std::string(g_get_home_dir()));
  // Copied into strings so that the table can append to them; GLib owns the returned buffers and
  // they must not be freed.
  const std::string data_dir = g_get_user_data_dir(), cache_dir = g_get_user_cache_dir(),
                    config_dir = g_get_user_config_dir();
  const std::pair<const char*, std::string> named[] = {
      {"Data", data_dir},
      {"LocalData", data_dir},
      {"Cache", cache_dir},
      {"Config", config_dir},
      {"AppData", data_dir + "/io.example.app"},
      {"AppLocalData", data_dir + "/io.example.app"},
      {"AppCache", cache_dir + "/io.example.app"},
      {"AppConfig", config_dir + "/io.example.app"},
      {"AppLog", data_dir + "/io.example.app/logs"},
      {"Font", data_dir + "/fonts"},
  };
  for (const auto& [name, expected] : named) {
    auto got = run({{"directory", name}});
    ASSERT_TRUE(got.has_value()) << name << ": " << got.error();
    EXPECT_EQ(*got, expected) << name;
  }
  auto unknown = run({{"directory", "Nowhere"}});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "unknown path: Nowhere");
}

// The directory the program started in can be deleted while it runs.
TEST(PathCommands, AnswerWhenTheWorkingDirectoryIsGone) {
  // Has to be read before the directory is removed, because current_path() throws once the working
  // directory no longer exists.
  const auto saved = std::filesystem::current_path();
  char dir[] = "/tmp/path-cwd-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so dir must be a writable array and afterwards holds the
  // real name.
  ASSERT_NE(mkdtemp(dir), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  ASSERT_EQ(rmdir(dir), 0);
  struct Case {
    const char* cmd;
    const char* args;
    // resolve fails whenever the result would be relative, even for an empty list. With a, /abs
    // and c/.. the absolute part discards what came before and the rest cancels out, so no working
    // directory is needed and the answer is /abs.
    std::optional<Json> expected;  // nullopt: an error naming the current directory
  } cases[] = {
      {"resolve", R"({"paths": ["a", "b"]})", std::nullopt},
      {"resolve", R"({"paths": []})", std::nullopt},
      {"resolve", R"({"paths": ["a", "/abs", "c/.."]})", Json("/abs")},
      {"join", R"({"paths": ["a", "b"]})", Json("a/b")},
      {"normalize", R"({"path": "a/./b"})", Json("a/b")},
      {"is_absolute", R"({"path": "a"})", Json(false)},
      {"dirname", R"({"path": "a/b"})", Json("a")},
      {"basename", R"({"path": "a/b"})", Json("b")},
      {"extname", R"({"path": "a.txt"})", Json("txt")},
  };
  for (const auto& c : cases) {
    shell::Answer got;
    // Asking for a vanished working directory can throw in std::filesystem; the command has to
    // turn that into an error answer.
    EXPECT_NO_THROW(got = path(c.cmd, Json::parse(c.args))) << c.cmd << " " << c.args;
    if (c.expected) {
      // Compares whole answers, so an unexpected error counts as a mismatch and no value is read
      // from it.
      EXPECT_EQ(got, shell::Answer(*c.expected)) << c.cmd << " " << c.args;
    } else {
      ASSERT_FALSE(got.has_value()) << c.cmd << " " << c.args << " gave " << got->dump();
      EXPECT_EQ(got.error(), "cannot resolve against the current directory: No such file or directory (os error 2)");
    }
  }
  // The working directory belongs to the whole process, so later tests in it would otherwise start
  // in a deleted directory.
  std::filesystem::current_path(saved);
}

}  // namespace
