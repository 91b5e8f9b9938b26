// Every granted command that runs without a display, called with wrong
// argument shapes from a deleted working directory: each call gets exactly one
// answer and none ends the process.
// The shell's window, webview, event and app commands need a real window; the
// end-to-end sweep calls them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "common/download_slot.h"
#include "dispatch_call.h"
#include "main/app_context.h"
#include "main/dispatch.h"
#include "shell/application.h"
#include "shell/path_commands.h"

namespace {

using shell::Json;

// The page arguments each command reads, in decoding order.
const std::map<std::string, std::vector<std::string>> kArguments = {
    {"tts_stop", {}},
    {"tts_speak", {"text", "lang", "rate"}},
    {"tts_available", {}},
    {"zorvi_window_ctl", {"op", "width", "height"}},
    {"zorvi_open_window", {"url", "width", "height", "label", "title"}},
    {"zorvi_open_app_window", {"url"}},
    {"zorvi_gate_open", {}},
    {"zorvi_gate_show", {}},
    {"zorvi_app_ready", {}},
    {"zorvi_update_begin", {"filename", "total"}},
    {"zorvi_update_chunk", {"data"}},
    {"zorvi_update_install", {}},
    {"zorvi_tirvak_begin", {"filename", "total"}},
    {"zorvi_tirvak_chunk", {"data"}},
    {"zorvi_tirvak_cancel", {}},
    {"zorvi_tirvak_install", {"kind"}},
    {"zorvi_tirvak_installed", {}},
    {"zorvi_tirvak_launch", {"path"}},
    {"zorvi_rd_start", {}},
    {"zorvi_rd_info", {}},
    {"zorvi_rd_new_password", {}},
    {"zorvi_rd_set_password", {"password"}},
    {"zorvi_signin_state", {}},
    {"zorvi_signin_mint", {"access"}},
    {"zorvi_signin_share", {"ticket"}},
    {"zorvi_signin_forget", {}},
    {"zorvi_signin_forget_here", {}},
    // Granted, but no handler exists.
    {"rimo_devtools", {}},
    {"rimo_private_window", {}},
    {"rimo_set_options", {}},
    {"plugin:path|basename", {"path", "ext"}},
    {"plugin:path|dirname", {"path"}},
    {"plugin:path|extname", {"path"}},
    {"plugin:path|is_absolute", {"path"}},
    {"plugin:path|join", {"paths"}},
    {"plugin:path|normalize", {"path"}},
    {"plugin:path|resolve", {"paths"}},
    {"plugin:path|resolve_directory", {"directory", "path"}},
};

// A value of the right kind for each argument, so that a later argument is
// reached with the wrong shape. None of them leads to a real effect.
Json fine_value(const std::string& key) {
  if (key == "rate" || key == "width" || key == "height" || key == "total") return 1;
  if (key == "paths") return Json::array({"a"});
  if (key == "directory") return "Home";
  if (key == "path") return "nowhere/at-all";
  return "";
}

Json nested(int depth) {
  Json value = Json::array();
  for (int i = 0; i < depth; ++i) value = Json::array({std::move(value)});
  return value;
}

struct Shape {
  const char* name;
  std::optional<Json> value;  // nullopt: the member is left out
};

std::vector<Shape> shapes() {
  return {
      {"missing", std::nullopt},
      {"null", Json(nullptr)},
      {"boolean", Json(true)},
      {"string for number", Json("a")},
      {"number for string", Json(5)},
      {"negative", Json(-1)},
      {"fraction", Json(2.5)},
      {"huge number", Json(1e308)},
      {"beyond 64 bits", Json::parse("18446744073709551616")},
      {"most negative", Json(std::numeric_limits<std::int64_t>::min())},
      {"NaN-like text", Json("NaN")},
      {"infinity text", Json("-Infinity")},
      {"array", Json::array({1, "two", nullptr})},
      {"object", Json{{"x", 1}}},
      {"deep nesting", nested(200)},
      {"very long string", Json(std::string(1 << 20, 'x'))},
      {"wrong-typed nested fields", Json{{"label", 5}, {"x", "a"}, {"paths", {1, 2}}, {"url", Json::array()}}},
  };
}

// One row per call: every argument in the wrong shape, then each argument in
// turn while the others are fine.
std::vector<std::pair<std::string, Json>> rows(const std::vector<std::string>& keys) {
  std::vector<std::pair<std::string, Json>> out;
  Json fine = Json::object();
  for (const auto& k : keys) fine[k] = fine_value(k);
  out.emplace_back("every argument fine", std::move(fine));
  for (const auto& shape : shapes()) {
    Json all = Json::object();
    for (const auto& k : keys)
      if (shape.value) all[k] = *shape.value;
    out.emplace_back(std::string(shape.name) + ": every argument", std::move(all));
    for (const auto& wrong : keys) {
      Json args = Json::object();
      for (const auto& k : keys) args[k] = fine_value(k);
      if (shape.value)
        args[wrong] = *shape.value;
      else
        args.erase(wrong);
      out.emplace_back(std::string(shape.name) + ": " + wrong, std::move(args));
    }
  }
  // Members that no command reads are ignored, whatever they hold.
  out.emplace_back("unread members", Json{{"slot", "catalogue"}, {"zz", nested(200)}});
  return out;
}

class ArgumentSweep : public ::testing::Test {
 protected:
  std::string dir;
  std::unique_ptr<shell::Application> app;

  void SetUp() override {
    char tmpl[] = "/tmp/argument-sweep-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // Commands that decode fine run for real: no tool can be found, files go
    // to a directory of the test, and the shared sign-in is off.
    std::filesystem::create_directories(dir + "/bin");
    std::filesystem::create_directories(dir + "/home");
    setenv("PATH", (dir + "/bin").c_str(), 1);
    setenv("HOME", (dir + "/home").c_str(), 1);
    setenv("TMPDIR", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/home/data").c_str(), 1);
    setenv("ZORVI_SIGNIN_DIR", (dir + "/signin").c_str(), 1);
    setenv("ZORVI_SHARED_SIGNIN", "0", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir + "/no-bus").c_str(), 1);
    shell::AppContext context;
    zorvi::generate_app_context(context, zorvi::embedded_assets());
    app = shell::Application::headless(std::move(context));
    app->manage(std::make_shared<zorvi::UpdateSlot>());
    app->manage(std::make_shared<zorvi::CatalogueSlot>());
    // The sweep runs in a working directory that has been deleted meanwhile.
    saved_cwd = std::filesystem::current_path();
    std::filesystem::create_directories(dir + "/gone");
    ASSERT_EQ(chdir((dir + "/gone").c_str()), 0);
    std::filesystem::remove(dir + "/gone");
  }
  void TearDown() override {
    std::filesystem::current_path(saved_cwd);
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path saved_cwd;

  // The answer of one call, or nullopt when the dispatcher did not know it.
  std::optional<shell::Answer> call(const std::string& key, Json args) {
    if (key.starts_with("plugin:path|")) {
      shell::Invocation inv{key, std::move(args), nullptr, app.get(), {}};
      return shell::path_command(inv, key.substr(12));
    }
    if (!zorvi::match_command(key)) {
      shell::Invocation inv{key, std::move(args), nullptr, app.get(), {}};
      EXPECT_FALSE(zorvi::invoke_dispatch(std::move(inv))) << key;
      return std::nullopt;
    }
    int answers = 0;
    auto answer = zv_test::dispatch_call(*app, key, std::move(args), &answers);
    EXPECT_EQ(answers, 1) << key;
    return answer;
  }
};

TEST_F(ArgumentSweep, EveryCallIsAnsweredOnce) {
  // Every granted key this table can reach without a window is in it.
  for (const auto& [key, grants] : app->context().acl.allowed()) {
    if (key.starts_with("plugin:") && !key.starts_with("plugin:path|")) continue;
    EXPECT_TRUE(kArguments.contains(key)) << key << " is granted but not swept";
  }
  for (const auto& [key, keys] : kArguments) {
    for (auto& [row, args] : rows(keys)) {
      SCOPED_TRACE(key + " / " + row);
      std::optional<shell::Answer> answer;
      ASSERT_NO_THROW(answer = call(key, std::move(args)));
      if (!answer) continue;
      if (!answer->has_value()) {
        const std::string& error = answer->error();
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error, shell::kUnansweredText);
      }
    }
  }
  // The dispatcher still answers afterwards.
  auto after = zv_test::dispatch_call(*app, "tts_available", Json::object());
  EXPECT_EQ(after, shell::Answer(Json(false)));
}

// Whatever a command throws ends as its call's rejection, naming the command.
TEST(CommandFailure, AnExceptionBecomesTheRejection) {
  struct Case {
    const char* name;
    std::function<void()> body;
    std::string expected;
  } cases[] = {
      {"standard", [] { throw std::runtime_error("boom"); }, "command c failed: boom"},
      {"JSON", [] { (void)Json("a").get<double>(); },
       "command c failed: bad JSON value: type must be number, but is string"},
      {"filesystem",
       [] { throw std::filesystem::filesystem_error("cannot get current path", std::make_error_code(std::errc::no_such_file_or_directory)); },
       "command c failed: filesystem error: cannot get current path: No such file or directory"},
      {"memory", [] { throw std::bad_alloc(); }, "command c failed: out of memory"},
      {"not an exception class", [] { throw 42; }, "command c failed: unexpected failure"},
      {"after answering", [] {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<shell::Answer> answers;
    shell::Invocation inv{"c", Json::object(), nullptr, nullptr,
                          shell::Resolver([&](shell::Answer a) { answers.push_back(std::move(a)); })};
    if (c.expected.empty()) {
      // A command that answered and then threw keeps its answer.
      shell::run_guarded(inv, [&] {
        inv.resolver.resolve(1);
        throw std::runtime_error("late");
      });
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(answers[0], shell::Answer(Json(1)));
      continue;
    }
    shell::run_guarded(inv, c.body);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], shell::Answer(std::unexpected(c.expected)));
  }
  EXPECT_EQ(shell::failure_text("", std::make_exception_ptr(std::bad_alloc())),
            "bridge: the message failed: out of memory");
}

}  // namespace
