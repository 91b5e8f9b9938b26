// Bare WebKitGTK windows, with none of the shell: rounds of windows, each with
// its own webview and content manager on one shared web context, showing a
// small page and destroyed once it has loaded. Prints the process's RSS after
// each round: what WebKitGTK and GTK themselves keep per window, the yardstick
// for bench/window_bench.py.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int kPerRound = 160, kParallel = 8;
int g_rounds = 6, g_round = 0, g_opened = 0, g_closed = 0;
long g_first_kib = 0;
WebKitWebContext* g_context = nullptr;

long rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

void open_one();

gboolean destroy_window(gpointer window) {
  gtk_widget_destroy(GTK_WIDGET(window));
  ++g_closed;
  open_one();
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  g_idle_add(destroy_window, gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

gboolean report_round(gpointer) {
  const long kib = rss_kib();
  if (g_round == 1) g_first_kib = kib;
  std::printf("round %d  RSS %8.1f MiB\n", g_round, kib / 1024.0);
  if (g_round >= 2)
    std::printf("  after the first round: %.2f KiB per window\n",
                double(kib - g_first_kib) / (kPerRound * (g_round - 1)));
  std::fflush(stdout);
  if (g_round == g_rounds) {
    gtk_main_quit();
  } else {
    g_opened = g_closed = 0;
    for (int i = 0; i < kParallel; ++i) open_one();
  }
  return G_SOURCE_REMOVE;
}

void open_one() {
  if (g_opened == kPerRound) {
    if (g_closed == kPerRound) {
      ++g_round;
      g_timeout_add(3000, report_round, nullptr);  // let the last ones go first
    }
    return;
  }
  ++g_opened;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare child");
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 360);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><p>child</p>", "https://bench.invalid/");
  gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc > 1) g_rounds = std::atoi(argv[1]);
  g_context = webkit_web_context_new();
  // A main window that stays, as the program's does.
  GtkWidget* main_view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_context, nullptr));
  GtkWidget* main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(main_window), main_view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(main_view), "<!doctype html><p>main</p>", "https://bench.invalid/");
  gtk_widget_show_all(main_window);
  std::printf("start    RSS %8.1f MiB\n", rss_kib() / 1024.0);
  for (int i = 0; i < kParallel; ++i) open_one();
  gtk_main();
  return 0;
}
