// The application without a display: managed state, native events and the
// main-loop posting that command logic relies on.
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/application.h"

namespace {

using shell::Application;
using shell::Json;

std::unique_ptr<Application> make_app() {
  shell::AppContext context;
  context.identifier = "test.shell.headless";
  return Application::headless(std::move(context));
}

// Runs the default main context until `done` holds.
template <class Pred>
void iterate_until(Pred done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

TEST(HeadlessApplication, ManagesOneValuePerType) {
  auto app = make_app();
  EXPECT_EQ(app->state<int>(), nullptr);
  EXPECT_TRUE(app->manage(std::make_shared<int>(7)));
  EXPECT_FALSE(app->manage(std::make_shared<int>(8)));
  ASSERT_NE(app->state<int>(), nullptr);
  EXPECT_EQ(*app->state<int>(), 7);
  EXPECT_EQ(app->state<std::string>(), nullptr);
}

TEST(HeadlessApplication, NativeListenersHearTheirEventUntilRemoved) {
  auto app = make_app();
  std::vector<std::string> heard;
  int first = app->listen("ping", [&](const Json& p) { heard.push_back("first:" + p.dump()); });
  app->listen("ping", [&](const Json& p) { heard.push_back("second:" + p.dump()); });
  app->listen("other", [&](const Json&) { heard.push_back("other"); });

  app->emit("ping", Json(1));
  app->emit_to("main", "ping", Json(2));  // a window target still reaches native listeners
  app->unlisten(first);
  app->emit("ping", Json(3));
  EXPECT_EQ(heard, (std::vector<std::string>{"first:1", "second:1", "first:2", "second:2", "second:3"}));
}

TEST(HeadlessApplication, HasNoWindowsAndDoesNotRun) {
  auto app = make_app();
  EXPECT_TRUE(app->windows().empty());
  EXPECT_EQ(app->get_window("main"), nullptr);
  auto ran = app->run();
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "the application has no display");
  app->request_exit(3);  // without a loop to end, asking is harmless
}

TEST(HeadlessApplication, PostedWorkRunsOnTheMainLoop) {
  bool posted = false, delayed = false;
  Application::post([&] { posted = true; });
  auto app = make_app();
  app->post_after(std::chrono::milliseconds(0), [&] { delayed = true; });
  iterate_until([&] { return posted && delayed; });
  SUCCEED();
}

TEST(HeadlessApplication, DelayedWorkEndsWithItsApplication) {
  bool orphan_ran = false, marker_ran = false;
  auto ending = make_app();
  ending->post_after(std::chrono::milliseconds(0), [&] { orphan_ran = true; });
  ending.reset();
  auto app = make_app();
  app->post_after(std::chrono::milliseconds(5), [&] { marker_ran = true; });
  iterate_until([&] { return marker_ran; });
  EXPECT_FALSE(orphan_ran);
}

}  // namespace
