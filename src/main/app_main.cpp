#include "main/app_main.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/panel.h"
#include "main/app_context.h"
#include "main/dispatch.h"
#include "main/fatal.h"
#include "main/locale.h"
#include "main/setup.h"
#include "main/start_url.h"
#include "shell/gtk/webkit_compat.h"
#include "signin/cli.h"

namespace zorvi {

namespace {

constexpr size_t kContextStack = 8u << 20;

struct ContextJob {
  shell::Assets assets;
  std::optional<shell::AppContext> context;
};

void* generate_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    shell::AppContext context;
    generate_app_context(context, std::move(job->assets));
    job->context = std::move(context);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the generated configuration panicked during creation: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "the generated configuration panicked during creation\n");
  }
  return nullptr;
}

shell::AppContext generated_context() {
  ContextJob job{embedded_assets(), std::nullopt};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kContextStack) != 0)
    fatal("unable to create thread with 8MiB stack");
  int rc = pthread_create(&thread, &attr, generate_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack");
#ifdef __linux__
  pthread_setname_np(thread, "gen-context");
#endif
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fflush(stderr);
    std::exit(101);
  }
  return std::move(*job.context);
}

}  // namespace

void app_main(int argc, char** argv) {
  shell::AppContext context = generated_context();

  std::vector<std::string> args(argv, argv + argc);
  if (auto code = run_signin_cli_options(args)) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(*code);
  }

  shell::webkit_compat::default_renderer_environment();

  const std::string& panel = PANEL_URL();
  static const std::string start_url = choose_start_url(args, panel);
  args.clear();

  SetupCapture capture{display_name_for_locale(), &start_url};

  auto app = shell::Application::build(std::move(context), &invoke_dispatch,
                                       [capture = std::move(capture)](shell::Application& a) mutable {
                                         return setup_app(a, std::move(capture));
                                       });
  if (!app) fatal("error while running zorvi desktop shell: " + app.error());
  auto code = (*app)->run();
  if (!code) fatal("error while running zorvi desktop shell: " + code.error());
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(*code);
}

}  // namespace zorvi
