#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "common/download_slot.h"
#include "dispatch_call.h"
#include "main/dispatch.h"
#include "shell/application.h"

namespace {

using zorvi::match_command;

const char* const kCommandNames[] = {
    "tts_stop", "tts_speak", "tts_available", "zorvi_window_ctl", "zorvi_open_window", "zorvi_open_app_window",
    "zorvi_gate_open", "zorvi_gate_show", "zorvi_app_ready", "zorvi_update_begin", "zorvi_update_chunk",
    "zorvi_update_install", "zorvi_tirvak_begin", "zorvi_tirvak_chunk", "zorvi_tirvak_cancel",
    "zorvi_tirvak_install", "zorvi_tirvak_installed", "zorvi_tirvak_launch", "zorvi_rd_start", "zorvi_rd_info",
    "zorvi_rd_new_password", "zorvi_rd_set_password", "zorvi_signin_state", "zorvi_signin_mint",
    "zorvi_signin_share", "zorvi_signin_forget", "zorvi_signin_forget_here"};

TEST(MatchCommand, EveryCommandMatchesItselfOnly) {
  for (size_t i = 0; i < std::size(kCommandNames); ++i) {
    const auto* command = match_command(kCommandNames[i]);
    ASSERT_TRUE(command) << kCommandNames[i];
    EXPECT_EQ(command->name, kCommandNames[i]);
  }
}

TEST(MatchCommand, NearMissesAreUnknown) {
  for (const char* name : {"tts_Stop", "tts_stop ", "tts_sto", "TTS_STOP", "rimo_devtools", "rimo_private_window",
                           "rimo_set_options", "", "zorvi_signin_forget_her", "zorvi_signin_forget_herE",
                           "zorvi_signin_forget_here_", "zorvi_update_begiN", "xorvi_update_begin",
                           "zorvi_tirvak_installeD", "plugin:app|version"}) {
    EXPECT_FALSE(match_command(name)) << '"' << name << '"';
  }
}

TEST(MatchCommand, NamesAreComparedAsBytes) {
  // A name of a known length that differs only in its first or last byte.
  EXPECT_FALSE(match_command("Zorvi_window_ctl"));
  EXPECT_FALSE(match_command("zorvi_window_ctL"));
  EXPECT_FALSE(match_command(std::string_view("tts_stop\0", 9)));
}

// Runs one command through the dispatcher and waits for its one answer.
struct Call {
  std::unique_ptr<shell::Application> app = shell::Application::headless({});
  std::string tmp;
  std::optional<std::string> saved_tmpdir;
  Call() {
    app->manage(std::make_shared<zorvi::UpdateSlot>());
    app->manage(std::make_shared<zorvi::CatalogueSlot>());
    // Commands that decode fine go on to create download files.
    char dir[] = "/tmp/dispatch-test-XXXXXX";
    tmp = mkdtemp(dir);
    if (const char* t = getenv("TMPDIR")) saved_tmpdir = t;
    setenv("TMPDIR", tmp.c_str(), 1);
  }
  ~Call() {
    saved_tmpdir ? setenv("TMPDIR", saved_tmpdir->c_str(), 1) : unsetenv("TMPDIR");
    std::filesystem::remove_all(tmp);
  }
  std::optional<shell::Answer> run(const std::string& command, shell::Json args) {
    if (!zorvi::match_command(command)) {
      shell::Invocation inv{command, std::move(args), nullptr, app.get(), {}};
      EXPECT_FALSE(zorvi::invoke_dispatch(std::move(inv)));
      return std::nullopt;
    }
    int answers = 0;
    auto result = zv_test::dispatch_call(*app, command, std::move(args), &answers);
    EXPECT_EQ(answers, 1) << command;
    return result;
  }
};

TEST(Dispatch, UnknownNameIsLeftToTheShell) {
  Call call;
  EXPECT_FALSE(call.run("rimo_devtools", shell::Json::object()));
  EXPECT_FALSE(call.run("tts_Stop", shell::Json::object()));
}

TEST(Dispatch, ArgumentErrorsNameTheKeyAndCommand) {
  struct Case {
    const char* command;
    const char* args;
    const char* key;  // nullptr: the arguments are fine
  } cases[] = {
      {"zorvi_update_begin", R"({"filename": 5})", "filename"},
      {"zorvi_update_begin", R"({})", "filename"},
      {"zorvi_update_begin", R"({"filename": "a.deb", "total": -1})", "total"},
      {"zorvi_update_begin", R"({"filename": "a.deb", "total": 2.5})", "total"},
      {"zorvi_update_begin", R"({"filename": "a.deb", "total": null})", nullptr},
      {"zorvi_update_begin", R"({"filename": "a.deb", "total": 7, "slot": "catalogue"})", nullptr},
      {"tts_speak", R"({"text": " ", "rate": "fast"})", "rate"},
      {"tts_speak", R"({"text": " ", "rate": 1.5, "lang": null})", nullptr},  // blank: nothing is spoken
      {"zorvi_open_window", R"({"url": "https://x/", "width": "wide"})", "width"},
      {"zorvi_tirvak_install", R"({"kind": 3})", "kind"},
      {"zorvi_rd_set_password", R"({})", "password"},
  };
  Call call;
  for (const auto& c : cases) {
    auto answer = call.run(c.command, shell::Json::parse(c.args));
    ASSERT_TRUE(answer) << c.command;
    if (!c.key) {
      // Decoded fine: whatever the command answers, it is not an argument error.
      if (!answer->has_value()) {
        EXPECT_FALSE(answer->error().starts_with("invalid args")) << answer->error();
      }
      continue;
    }
    ASSERT_FALSE(answer->has_value()) << c.command;
    const std::string& error = answer->error();
    EXPECT_TRUE(error.starts_with("invalid args")) << error;
    EXPECT_NE(error.find(std::string("`") + c.key + "`"), std::string::npos) << c.command << " " << c.args << ": " << error;
    EXPECT_NE(error.find(c.command), std::string::npos) << error;
  }
}

// Where a command runs, seen from its answer: inline commands and synchronous
// handlers have answered on the calling thread when the dispatcher returns;
// tasks answer later, from a worker. Arguments that fail to decode keep every
// command free of effects.
TEST(Dispatch, InlineCommandsAnswerBeforeReturningAndTasksFromAWorker) {
  struct Case {
    const char* command;
    const char* args;
    bool inline_;
  } cases[] = {
      {"tts_speak", R"({"text": 5})", true},
      {"zorvi_open_app_window", R"({})", true},
      {"zorvi_gate_open", R"({})", true},
      {"zorvi_gate_show", R"({})", true},
      {"zorvi_app_ready", R"({})", true},
      {"zorvi_update_begin", R"({})", true},
      {"zorvi_update_chunk", R"({})", true},
      {"zorvi_update_install", R"({})", true},
      {"zorvi_tirvak_begin", R"({})", true},
      {"zorvi_tirvak_chunk", R"({})", true},
      {"zorvi_tirvak_cancel", R"({})", true},
      {"zorvi_tirvak_launch", R"({})", true},
      {"zorvi_signin_state", R"({})", true},
      {"zorvi_window_ctl", R"({})", false},
      {"zorvi_open_window", R"({})", false},
      {"zorvi_tirvak_install", R"({"kind": 3})", false},
      {"zorvi_rd_set_password", R"({})", false},
      {"zorvi_signin_mint", R"({})", false},
      {"zorvi_signin_share", R"({})", false},
      {"zorvi_signin_forget_here", R"({})", false},
  };
  Call call;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto answered = std::make_shared<std::promise<std::thread::id>>();
    shell::Invocation inv{c.command, shell::Json::parse(c.args), nullptr, call.app.get(),
                          shell::Resolver([answered](shell::Answer) { answered->set_value(std::this_thread::get_id()); })};
    auto future = answered->get_future();
    ASSERT_TRUE(zorvi::invoke_dispatch(std::move(inv)));
    if (c.inline_) {
      ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
      EXPECT_EQ(future.get(), std::this_thread::get_id());
    } else {
      ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
      EXPECT_NE(future.get(), std::this_thread::get_id());
    }
  }
}

TEST(Dispatch, CommandsNeedingTheCallingWindowRefuseWithoutOne) {
  Call call;
  auto answer = call.run("zorvi_gate_open", shell::Json::object());
  ASSERT_TRUE(answer);
  ASSERT_FALSE(answer->has_value());
  EXPECT_NE(answer->error().find("window"), std::string::npos) << answer->error();
}

TEST(Dispatch, MissingSlotIsReportedNotCrashed) {
  auto app = shell::Application::headless({});
  shell::Invocation inv{"zorvi_tirvak_cancel", shell::Json::object(), nullptr, app.get(), {}};
  std::optional<shell::Answer> got;
  inv.resolver = shell::Resolver([&](shell::Answer a) { got = std::move(a); });
  EXPECT_TRUE(zorvi::invoke_dispatch(std::move(inv)));
  ASSERT_TRUE(got);
  ASSERT_FALSE(got->has_value());
  EXPECT_NE(got->error().find("`slot`"), std::string::npos) << got->error();
}

}  // namespace
