// Window and navigation commands: labels, sizes, titles, the opened windows'
// script, address checks and the answers that need no display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "build_config.h"
#include "common/panel.h"
#include "main/dispatch.h"
#include "shell/application.h"
#include "window/bridge_script.h"
#include "window/window_commands.h"

namespace {

using zorvi::AddressFault;

std::string on_panel_host(const std::string& rest) { return std::string("https://") + build::kAppHost + rest; }

TEST(WindowLabel, KeepsLettersDigitsUnderscoresAndHyphensUpTo48) {
  const std::string sixty(60, 'q');
  struct Case {
    std::optional<std::string> label;
    std::string expected;
  } cases[] = {
      {std::nullopt, "zorvi-game"},
      {"", "zorvi-game"},
      {"    ", "zorvi-game"},
      {"//..//", "zorvi-game"},
      {"zorvi-battle-7", "zorvi-battle-7"},
      {"pri vate/-./x_1", "private-x_1"},
      {"main", "main"},
      {"\u0645ain\u00e9", "ain"},  // non-ASCII letters are not kept
      {"a\tb\nc", "abc"},
      {sixty, std::string(48, 'q')},
      // The limit counts kept characters, not the characters walked.
      {std::string(10, ' ') + std::string(47, 'a') + "-.bcd", std::string(47, 'a') + "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(zorvi::clean_window_label(c.label), c.expected) << c.label.value_or("(none)");
}

TEST(WindowSizes, CtlAndOpenClampToTheirOwnRanges) {
  struct Case {
    std::optional<double> width, height;
    double ctl_w, ctl_h, open_w, open_h;
  } cases[] = {
      {std::nullopt, std::nullopt, 1280, 800, 1280, 800},
      {100, 100, 320, 240, 480, 360},
      {10000, 10000, 7680, 4320, 7680, 4320},
      {9000, 5000, 7680, 4320, 7680, 4320},
      {400, 300, 400, 300, 480, 360},
      {-5, 0, 320, 240, 480, 360},
      {1024.5, std::nullopt, 1024.5, 800, 1024.5, 800},
      {std::nullopt, 600, 1280, 600, 1280, 600},
  };
  for (const auto& c : cases) {
    auto ctl = zorvi::window_ctl_size(c.width, c.height);
    auto open = zorvi::opened_window_size(c.width, c.height);
    EXPECT_EQ(ctl.width, c.ctl_w);
    EXPECT_EQ(ctl.height, c.ctl_h);
    EXPECT_EQ(open.width, c.open_w);
    EXPECT_EQ(open.height, c.open_h);
  }
}

TEST(WindowTitle, DefaultIsThePlatformNameOnlyWhenNoneIsGiven) {
  EXPECT_EQ(zorvi::default_window_title(std::nullopt), "\u0632\u0648\u0631\u0648\u06cc");
  EXPECT_EQ(zorvi::default_window_title(std::nullopt).size(), 10u);
  EXPECT_EQ(zorvi::default_window_title(std::string()), "");
  EXPECT_EQ(zorvi::default_window_title(std::string("Battle")), "Battle");
}

TEST(OpenedWindowScript, SetsOnlyThePanelAddressThenThePageScript) {
  const std::string script = zorvi::opened_window_init_script();
  const std::string preamble = "window.__ZV_PANEL_URL=\"" + zorvi::PANEL_URL() + "\";\n";
  ASSERT_EQ(script.substr(0, preamble.size()), preamble);
  EXPECT_EQ(script.substr(preamble.size()), zorvi::DESKTOP_BRIDGE_SCRIPT());
  EXPECT_EQ(script.find("__ZV_BOOT_LANG"), std::string::npos);
}

TEST(PageScript, CarriesTheBuildsPlatformDomain) {
  const std::string& script = zorvi::DESKTOP_BRIDGE_SCRIPT();
  EXPECT_EQ(script.find("@ZORVI_DOMAIN@"), std::string::npos);
  EXPECT_NE(script.find(std::string("String(\"") + build::kDomain + "\")"), std::string::npos);
}

TEST(PanelHostAddress, OnlyHttpsOnThePanelHost) {
  struct Case {
    std::string url;
    std::optional<AddressFault> fault;
  } cases[] = {
      {on_panel_host("/app/wendle?x=1"), std::nullopt},
      {on_panel_host(":8443/app/other"), std::nullopt},
      {std::string("HTTPS://") + build::kAppHost + "/", std::nullopt},
      {std::string("http://") + build::kAppHost + "/app/wendle", AddressFault::foreign_host},
      {std::string("https://") + build::kSecondHost + "/", AddressFault::foreign_host},
      {std::string("https://x.") + build::kAppHost + "/", AddressFault::foreign_host},
      {std::string("https://") + build::kAppHost + ".evil.example/", AddressFault::foreign_host},
      {"zorvi://localhost/index.html", AddressFault::foreign_host},
      {"/app/wendle", AddressFault::bad_address},
      {"app/wendle", AddressFault::bad_address},
      {"", AddressFault::bad_address},
  };
  for (const auto& c : cases) {
    auto got = zorvi::panel_host_address(c.url);
    if (!c.fault) {
      ASSERT_TRUE(got) << c.url;
      EXPECT_EQ(got->host(), std::optional<std::string>(build::kAppHost)) << c.url;
    } else {
      ASSERT_FALSE(got) << c.url;
      EXPECT_EQ(got.error(), *c.fault) << c.url;
    }
  }
}

// One command through the dispatcher with a headless application: no display,
// so windows cannot be created and a window handle is never alive.
struct Call {
  std::unique_ptr<shell::Application> app = shell::Application::headless({});
  shell::Answer run(const std::string& command, const std::string& args, shell::WindowPtr window = nullptr) {
    auto answer = std::make_shared<std::promise<shell::Answer>>();
    shell::Invocation inv{command, shell::Json::parse(args), std::move(window), app.get(),
                          shell::Resolver([answer](shell::Answer a) { answer->set_value(std::move(a)); })};
    EXPECT_TRUE(zorvi::invoke_dispatch(std::move(inv))) << command;
    auto future = answer->get_future();
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::unexpected("no answer");
    return future.get();
  }
};

constexpr const char* kClosed = "the window is closed";

TEST(WindowCtl, UnknownOpsFailBeforeTouchingTheWindowAndKnownOnesPassTheShellErrorOn) {
  auto window = std::make_shared<shell::WebviewWindow>("main");
  struct Case {
    const char* args;
    const char* error;
  } cases[] = {
      {R"({"op": "Size"})", "zorvi_window_ctl: unknown op"},
      {R"({"op": "minimize"})", "zorvi_window_ctl: unknown op"},
      {R"({"op": ""})", "zorvi_window_ctl: unknown op"},
      {R"({"op": "restore", "width": 5})", "zorvi_window_ctl: unknown op"},
      {R"({"op": "size", "width": 100, "height": 100})", kClosed},
      {R"({"op": "close"})", kClosed},
      {R"({"op": "front"})", kClosed},
      {R"({"op": "framed"})", kClosed},
      {R"({"op": "frameless"})", kClosed},
      {R"({"op": "maximize"})", kClosed},
      {R"({"op": "fullscreen"})", kClosed},
  };
  Call call;
  for (const auto& c : cases) {
    auto answer = call.run("zorvi_window_ctl", c.args, window);
    ASSERT_FALSE(answer.has_value()) << c.args;
    EXPECT_EQ(answer.error(), c.error) << c.args;
  }
}

TEST(WindowCtl, ArgumentsAreCheckedForEveryOp) {
  auto window = std::make_shared<shell::WebviewWindow>("main");
  Call call;
  for (auto [args, key] : {std::pair{R"({})", "op"}, {R"({"op": 3})", "op"},
                           {R"({"op": "close", "height": "tall"})", "height"},
                           {R"({"op": "nonsense", "width": true})", "width"}}) {
    auto answer = call.run("zorvi_window_ctl", args, window);
    ASSERT_FALSE(answer.has_value()) << args;
    EXPECT_NE(answer.error().find(std::string("`") + key + "`"), std::string::npos) << answer.error();
  }
}

TEST(OpenWindow, AddressChecksComeFirstThenTheShellsCreationError) {
  struct Case {
    std::string args;
    std::string error;
  } cases[] = {
      {R"({"url": "/app/wendle"})", "zorvi_open_window: bad address"},
      {R"({"url": "http://)" + std::string(build::kAppHost) + R"(/app/wendle"})", "zorvi_open_window: foreign host refused"},
      {R"({"url": "https://foreign.example/app/wendle"})", "zorvi_open_window: foreign host refused"},
      // Valid: the only failure left is the shell's own (no display here).
      {R"({"url": ")" + on_panel_host(":8443/app/x") + R"(", "label": "a b", "width": 1})",
       "the application has no display"},
  };
  Call call;
  for (const auto& c : cases) {
    auto answer = call.run("zorvi_open_window", c.args);
    ASSERT_FALSE(answer.has_value()) << c.args;
    EXPECT_EQ(answer.error(), c.error) << c.args;
  }
}

TEST(OpenAppWindow, OnlyTheFirstRefusalNamesTheCommand) {
  struct Case {
    std::string args;
    std::string error;
  } cases[] = {
      {R"({"url": "app/other"})", "bad address"},
      {R"({"url": "ftp://)" + std::string(build::kAppHost) + R"(/app/x"})", "foreign host refused"},
      {R"({"url": "http://)" + std::string(build::kAppHost) + R"(/app/x"})", "foreign host refused"},
      {R"({"url": "https://)" + std::string(build::kSecondHost) + R"(/app/x"})", "foreign host refused"},
  };
  Call call;
  for (const auto& c : cases) {
    auto answer = call.run("zorvi_open_app_window", c.args);
    ASSERT_FALSE(answer.has_value()) << c.args;
    EXPECT_EQ(answer.error(), c.error) << c.args;
  }
  auto missing = call.run("zorvi_open_app_window", R"({"url": 7})");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("`url`"), std::string::npos) << missing.error();
}

// The program started is this test binary, which stands in for it (see
// program_standin.cpp): it writes the arguments it got and exits.
TEST(OpenAppWindow, StartsTheProgramWithTheAddressAsItsOneArgument) {
  // Run again inside such a child, the suite must not start a further one.
  ASSERT_EQ(std::getenv("ZORVI_TEST_PROGRAM_LOG"), nullptr) << "the test binary was started as the program";
  const std::string log = testing::TempDir() + "zorvi-open-app-window-" + std::to_string(::getpid());
  std::remove(log.c_str());
  setenv("ZORVI_TEST_PROGRAM_LOG", log.c_str(), 1);
  Call call;
  auto answer = call.run("zorvi_open_app_window", R"({"url": "HTTPS://)" + std::string(build::kAppHost) + R"(/app/x?y=1"})");
  unsetenv("ZORVI_TEST_PROGRAM_LOG");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  std::string got;
  for (int i = 0; i < 200 && got.empty(); ++i) {
    std::ifstream in(log);
    got.assign(std::istreambuf_iterator<char>(in), {});
    if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::remove(log.c_str());
  EXPECT_EQ(got, on_panel_host("/app/x?y=1") + "\n");
}

}  // namespace
