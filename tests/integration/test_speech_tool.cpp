// The speech commands against a fake `spd-say` (and the real `which`) on a
// private PATH: which runs happen, in which order, with which arguments.
#include <fstream>

#include "dispatch_call.h"
#include "fake_tools.h"
#include "speech/speech_tool.h"

namespace {

using shell::Json;
using zv_test::FakeTools;
using zv_test::Run;
using Args = std::vector<std::string>;

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct SpeechTools : ::testing::Test {
  FakeTools tools;
  void SetUp() override {
    tools.add_which();
    tools.add("spd-say");
  }
};

TEST_F(SpeechTools, SpeakCancelsThenSpeaksWithExactArguments) {
  struct Case {
    Json args;
    Args speak;
  } cases[] = {
      {{{"text", "hello"}}, {"-r", "0", "--", "hello"}},
      {{{"text", "salam"}, {"lang", "fa-IR"}, {"rate", 0.5}}, {"-r", "-50", "-l", "fa", "--", "salam"}},
      {{{"text", " hi\n"}, {"lang", "en_US"}, {"rate", 3.0}, {"other", 1}}, {"-r", "100", "-l", "en", "--", " hi\n"}},
      {{{"text", "x"}, {"lang", "-IR"}, {"rate", 0.05}}, {"-r", "-90", "-l", "", "--", "x"}},
      {{{"text", "y"}, {"lang", nullptr}, {"rate", nullptr}}, {"-r", "0", "--", "y"}},
      // Page text that looks like options stays the text.
      {{{"text", "-C"}, {"rate", 1.25}}, {"-r", "25", "--", "-C"}},
      {{{"text", repeat("\u8A9E", 401)}}, {"-r", "0", "--", repeat("\u8A9E", 400)}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(tools.log());
    auto answer = zv_test::dispatch_call("tts_speak", c.args);
    ASSERT_TRUE(answer.has_value()) << c.args.dump() << ": " << answer.error();
    EXPECT_EQ(*answer, Json(nullptr));

    auto runs = tools.wait_for_runs(2);
    ASSERT_EQ(runs.size(), 2u) << c.args.dump();
    // The cancel run is waited for (the fake takes a moment over it), so it
    // is recorded before the speaking run starts.
    EXPECT_EQ(runs[0].args, Args{"-C"});
    EXPECT_EQ(runs[0].stdout_target, zv_test::own_stdout_target());
    EXPECT_EQ(runs[1].tool, "spd-say");
    EXPECT_EQ(runs[1].args, c.speak) << c.args.dump();
    EXPECT_EQ(runs[1].stdout_target, "/dev/null");
  }
}

// The process's state letter ('R', 'S', 'Z' for an unreaped zombie, ...), or
// none once the process is gone.
std::optional<char> process_state(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const auto close = line.rfind(')');  // the command name may hold blanks
  if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
  return line[close + 2];
}

TEST_F(SpeechTools, SpeakingIsNotWaitedForAndTheChildIsReaped) {
  const auto release = tools.root() / "release";
  ::setenv("ZV_FAKE_HOLD", release.c_str(), 1);
  ASSERT_TRUE(zv_test::dispatch_call("tts_speak", {{"text", "hello"}}).has_value());
  auto runs = tools.wait_for_runs(2);
  ASSERT_EQ(runs.size(), 2u);
  const int pid = runs[1].pid;
  // The command has answered while the speaking child still runs.
  auto state = process_state(pid);
  ASSERT_TRUE(state.has_value());
  EXPECT_NE(*state, 'Z');

  std::ofstream(release).put('\n');
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (process_state(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(process_state(pid), std::nullopt) << "the speaking child " << pid << " was not reaped";
}

TEST_F(SpeechTools, NothingRunsForBlankTextOrBadArguments) {
  const Json cases[] = {
      {{"text", " \n\t\u3000\u00A0"}},
      {{"text", ""}},
      // The cut comes first: 400 blanks and then a letter leave nothing to say.
      {{"text", repeat(" ", 400) + "x"}},
  };
  for (const auto& args : cases) {
    auto answer = zv_test::dispatch_call("tts_speak", args);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, Json(nullptr));
  }
  for (const Json& args : {Json{{"text", "hi"}, {"rate", "fast"}}, Json{{"text", 5}}, Json::object(),
                           Json{{"text", "hi"}, {"lang", 7}}}) {
    auto answer = zv_test::dispatch_call("tts_speak", args);
    ASSERT_FALSE(answer.has_value()) << args.dump();
    EXPECT_NE(answer.error().find("invalid args"), std::string::npos) << answer.error();
  }
  EXPECT_TRUE(tools.runs().empty());
}

TEST_F(SpeechTools, StopWaitsForTheCancelRun) {
  auto answer = zv_test::dispatch_call("tts_stop", Json::object());
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, Json(nullptr));
  auto runs = tools.runs();  // not waited for here: the command has already waited
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, Args{"-C"});
  EXPECT_EQ(runs[0].stdout_target, zv_test::own_stdout_target());
}

TEST_F(SpeechTools, BackendIsFoundThroughWhich) {
  EXPECT_EQ(zorvi::find_speech_backend(), std::optional<std::string>("spd-say"));
  // An installed but failing tool still counts: only `which` is asked.
  ::setenv("ZV_FAKE_STATUS", "3", 1);
  EXPECT_EQ(zorvi::find_speech_backend(), std::optional<std::string>("spd-say"));
  EXPECT_TRUE(tools.runs().empty());
}

TEST(SpeechWithoutTool, NoBackend) {
  FakeTools tools;
  tools.add_which();
  EXPECT_EQ(zorvi::find_speech_backend(), std::nullopt);
  for (const Json& args : {Json{{"text", "hello"}}, Json{{"text", " \n "}}}) {
    auto answer = zv_test::dispatch_call("tts_speak", args);
    ASSERT_FALSE(answer.has_value()) << args.dump();
    EXPECT_EQ(answer.error(), "no tts backend");
  }
  auto stop = zv_test::dispatch_call("tts_stop", Json::object());
  ASSERT_TRUE(stop.has_value()) << stop.error();
  EXPECT_EQ(*stop, Json(nullptr));
}

TEST(SpeechWithoutTool, NoWhichMeansNoBackend) {
  FakeTools tools;
  tools.add("spd-say");  // present, but nothing can say so
  EXPECT_EQ(zorvi::find_speech_backend(), std::nullopt);
  auto answer = zv_test::dispatch_call("tts_speak", {{"text", "hello"}});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "no tts backend");
  // Stopping runs the tool only when a backend was found.
  auto stop = zv_test::dispatch_call("tts_stop", Json::object());
  ASSERT_TRUE(stop.has_value()) << stop.error();
  EXPECT_EQ(*stop, Json(nullptr));
  EXPECT_TRUE(tools.runs().empty());
}

// The first answer holds for the rest of the process, whichever it was.
TEST(SpeechAvailability, ProbedOncePerProcess) {
  std::optional<bool> first;
  for (bool installed : {true, false, true}) {
    FakeTools tools;
    tools.add_which();
    if (installed) tools.add("spd-say");
    auto answer = zv_test::dispatch_call("tts_available", Json::object());
    ASSERT_TRUE(answer.has_value() && answer->is_boolean()) << (answer ? answer->dump() : answer.error());
    if (!first) first = answer->get<bool>();
    EXPECT_EQ(answer->get<bool>(), *first) << "installed: " << installed;
  }
}

}  // namespace
