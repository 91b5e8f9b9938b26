// The shell and the setup step in real GTK windows with real webviews, on a
// private Xvfb display: what the application settings switch on and what the
// setup step changes in the main webview.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "display.h"
#include "main/app_context.h"
#include "main/setup.h"
#include "shell/gtk/internal.h"

namespace {

shell::AppContext program_context() {
  shell::AppContext context;
  zorvi::generate_app_context(context, zorvi::embedded_assets());
  return context;
}

// Runs the application until `done` has been called or 30 s have passed.
struct Loop {
  shell::Application* app = nullptr;
  bool finished = false;
  void done() {
    finished = true;
    app->request_exit(0);
  }
};

void arm_deadline(Loop& run) {
  g_timeout_add_seconds(30, [](gpointer data) -> gboolean {
    static_cast<Loop*>(data)->app->request_exit(1);
    return G_SOURCE_REMOVE;
  }, &run);
}

// Evaluates `script` in `view` once its page has loaded; `then` gets the
// result as text.
void evaluate_when_loaded(WebKitWebView* view, std::string script, std::function<void(std::string)> then) {
  struct Job {
    std::string script;
    std::function<void(std::string)> then;
  };
  auto* job = new Job{std::move(script), std::move(then)};
  auto run = [](WebKitWebView* v, Job* j) {
    webkit_web_view_evaluate_javascript(
        v, j->script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* j = static_cast<Job*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          std::string text = "error";
          if (value) {
            g_autofree char* s = jsc_value_to_string(value);
            text = s ? s : "";
            g_object_unref(value);
          } else if (error) {
            text = std::string("error: ") + error->message;
            g_error_free(error);
          }
          j->then(text);
          delete j;
        },
        j);
  };
  if (!webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view)) {
    run(view, job);
    return;
  }
  struct Waiting {
    Job* job;
    decltype(run) go;
  };
  g_signal_connect_data(view, "load-changed",
                        G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                          auto* w = static_cast<Waiting*>(data);
                          if (event != WEBKIT_LOAD_FINISHED || !w->job) return;
                          Job* j = std::exchange(w->job, nullptr);
                          w->go(v, j);
                        }),
                        new Waiting{job, run}, [](gpointer data, GClosure*) { delete static_cast<Waiting*>(data); },
                        GConnectFlags(0));
}

// ------------------------------------------------------------ page API global

class GlobalPageApi : public testing::TestWithParam<bool> {};

TEST_P(GlobalPageApi, IsInstalledOnlyWhenTheSettingIsOn) {
  zv_test::PrivateDisplay display;
  shell::AppContext context = program_context();
  context.global_api = GetParam();
  Loop run;
  std::string seen;
  auto setup = [&](shell::Application& app) -> std::expected<void, std::string> {
    EXPECT_TRUE(app.windows().empty()) << "the shell opens no window of its own";
    shell::WindowBuilder builder;
    builder.label = "main";
    auto window = app.create_window(std::move(builder));
    if (!window) return std::unexpected(window.error());
    (*window)->with_webview([&](WebKitWebView* view) {
      evaluate_when_loaded(view, "typeof window.__ZORVI_SHELL__ + ' ' + typeof window.__ZORVI_SHELL_INTERNALS__",
                           [&](std::string text) {
                             seen = text;
                             run.done();
                           });
    });
    return {};
  };
  auto app = shell::Application::build(std::move(context), nullptr, setup);
  ASSERT_TRUE(app) << app.error();
  run.app = app->get();
  arm_deadline(run);
  auto status = (*app)->run();
  ASSERT_TRUE(status) << status.error();
  ASSERT_TRUE(run.finished) << "the page never loaded";
  EXPECT_EQ(seen, GetParam() ? "object object" : "undefined undefined");
}

INSTANTIATE_TEST_SUITE_P(Setting, GlobalPageApi, testing::Bool(),
                         [](const auto& info) { return info.param ? "on" : "off"; });

// ------------------------------------------------------------ application id

class ApplicationId : public testing::TestWithParam<bool> {};

TEST_P(ApplicationId, IsGivenToGtkOnlyWhenTheSettingIsOn) {
  zv_test::PrivateDisplay display;
  shell::AppContext context = program_context();
  ASSERT_FALSE(context.gtk_app_id) << "the program's own setting";
  const std::string identifier = context.identifier;
  if (GetParam()) context.gtk_app_id = true;
  auto app = shell::Application::build(std::move(context), nullptr, nullptr);
  ASSERT_TRUE(app) << app.error();
  GApplication* gtk_app = G_APPLICATION((*app)->impl().gtk_app);
  const char* id = g_application_get_application_id(gtk_app);
  const bool non_unique = (g_application_get_flags(gtk_app) & G_APPLICATION_NON_UNIQUE) != 0;
  if (GetParam()) {
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(std::string(id), identifier);
    EXPECT_FALSE(non_unique) << "a registered identifier hands later starts to the running instance";
  } else {
    // Every start of the program is an instance of its own.
    EXPECT_EQ(id, nullptr) << id;
    EXPECT_TRUE(non_unique);
  }
}

INSTANTIATE_TEST_SUITE_P(Setting, ApplicationId, testing::Bool(),
                         [](const auto& info) { return info.param ? "on" : "program_default_off"; });

// ------------------------------------------------------------ the setup step

struct MediaSettings {
  bool webrtc = false;
  bool media_stream = false;
  bool permission_handler = false;
};

MediaSettings read_back(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  guint signal = g_signal_lookup("permission-request", WEBKIT_TYPE_WEB_VIEW);
  return {bool(webkit_settings_get_enable_webrtc(settings)), bool(webkit_settings_get_enable_media_stream(settings)),
          bool(g_signal_has_handler_pending(view, signal, 0, FALSE))};
}

TEST(SetupStep, TurnsMediaOnAndAnswersPermissionsInTheMainWebviewOnly) {
  zv_test::PrivateDisplay display;
  ::setenv("ZORVI_SHARED_SIGNIN", "0", 1);
  // Not a web address: the main window opens the local page and nothing
  // leaves the machine.
  static const std::string start_url = "local-start";
  Loop run;
  MediaSettings main_view, other_view;
  int read = 0;
  auto setup = [&](shell::Application& app) -> std::expected<void, std::string> {
    auto result = zorvi::setup_app(app, zorvi::SetupCapture{"Wendle", &start_url});
    if (!result) return result;
    // A window that a page opens later, for comparison.
    shell::WindowBuilder builder;
    builder.label = "zorvi-game";
    auto other = app.create_window(std::move(builder));
    if (!other) return std::unexpected(other.error());
    // Posted after the setup step's own closures, so these run after them.
    auto done = [&] {
      if (++read == 2) run.done();
    };
    app.get_window("main")->with_webview([&, done](WebKitWebView* view) {
      main_view = read_back(view);
      done();
    });
    (*other)->with_webview([&, done](WebKitWebView* view) {
      other_view = read_back(view);
      done();
    });
    return {};
  };
  auto app = shell::Application::build(program_context(), nullptr, setup);
  ASSERT_TRUE(app) << app.error();
  run.app = app->get();
  arm_deadline(run);
  auto status = (*app)->run();
  ASSERT_TRUE(status) << status.error();
  ASSERT_TRUE(run.finished);

  EXPECT_TRUE(main_view.webrtc);
  EXPECT_TRUE(main_view.media_stream);
  EXPECT_TRUE(main_view.permission_handler);
  // Windows that pages open keep WebKit's defaults. (WebKit of this build has
  // media streams on by default, so only WebRTC tells the two apart.)
  EXPECT_FALSE(other_view.webrtc);
  EXPECT_FALSE(other_view.permission_handler);
}

}  // namespace
