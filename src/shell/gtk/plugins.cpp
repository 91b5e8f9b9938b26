// The shell's own command sets, answered with plain JSON: sizes and positions
// in physical pixels, flags as booleans.
#include <glib.h>

#include <filesystem>

#include "shell/app_commands.h"
#include "shell/args.h"
#include "shell/gtk/internal.h"
#include "shell/path_commands.h"

namespace shell {

namespace {

Json size_json(double w, double h) { return {{"width", std::lround(w)}, {"height", std::lround(h)}}; }
Json point_json(double x, double y) { return {{"x", std::lround(x)}, {"y", std::lround(y)}}; }

// GDK measures in logical pixels, so the values are multiplied by the monitor's scale: 1280x720 at
// scale 2 is reported as 2560x1440. A null monitor becomes JSON null, which the callers rely on
// instead of checking themselves.
Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle geo, work;
  gdk_monitor_get_geometry(monitor, &geo);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? Json(model) : Json(nullptr)},
          {"size", size_json(geo.width * scale, geo.height * scale)},
          {"position", point_json(geo.x * scale, geo.y * scale)},
          {"scaleFactor", double(scale)},
          {"workArea", {{"position", point_json(work.x * scale, work.y * scale)},
                        {"size", size_json(work.width * scale, work.height * scale)}}}};
}

// Answers one query about the calling window. The bridge comes here only while the webview is set,
// and on_destroy clears `window` together with it, so `w.window` can be used without a check.
std::expected<Json, std::string> window_query(WindowImpl& w, const std::string& cmd, const Invocation& inv) {
  GtkWidget* widget = GTK_WIDGET(w.window);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  if (cmd == "title") return Json(gtk_window_get_title(w.window) ?: "");
  if (cmd == "is_maximized") return Json(bool(gtk_window_is_maximized(w.window)));
  // These flags come from the last state event that on_state stored, so they change once the
  // window system has reported the new state, not when it is requested.
  if (cmd == "is_fullscreen") return Json((w.state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  if (cmd == "is_minimized") return Json((w.state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  if (cmd == "is_always_on_top") return Json((w.state & GDK_WINDOW_STATE_ABOVE) != 0);
  if (cmd == "is_focused") return Json(bool(gtk_window_is_active(w.window)));
  if (cmd == "is_decorated") return Json(bool(gtk_window_get_decorated(w.window)));
  // Both names share one answer, and internal_toggle_maximize below follows the same rule by
  // leaving a fixed-size window alone.
  if (cmd == "is_resizable" || cmd == "is_maximizable") return Json(bool(gtk_window_get_resizable(w.window)));
  if (cmd == "is_minimizable") return Json(true);
  if (cmd == "is_closable") return Json(bool(gtk_window_get_deletable(w.window)));
  if (cmd == "is_visible") return Json(bool(gtk_widget_get_visible(widget)));
  if (cmd == "is_enabled") return Json(bool(gtk_widget_is_sensitive(widget)));
  if (cmd == "scale_factor") return Json(double(scale));
  if (cmd == "inner_size") {
    // The inner size is that of the webview, without the title bar or borders.
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(w.webview), &a);
    return size_json(a.width * scale, a.height * scale);
  }
  if (cmd == "outer_size" || cmd == "outer_position") {
    // The GdkWindow exists only once the widget is realized; before that the answer is zeros
    // rather than an error. The frame extents include the window manager's decorations.
    GdkRectangle frame{0, 0, 0, 0};
    if (gdk_window) gdk_window_get_frame_extents(gdk_window, &frame);
    if (cmd == "outer_size") return size_json(frame.width * scale, frame.height * scale);
    return point_json(frame.x * scale, frame.y * scale);
  }
  if (cmd == "inner_position") {
    int x = 0, y = 0;
    if (gdk_window) gdk_window_get_origin(gdk_window, &x, &y);
    return point_json(x * scale, y * scale);
  }
  if (cmd == "current_monitor") {
    return monitor_json(gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr);
  }
  if (cmd == "primary_monitor") {
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    // A display may have no primary monitor; the first one then stands in, and with no monitor at
    // all the answer is null.
    return monitor_json(m ? m : gdk_display_get_monitor(display, 0));
  }
  if (cmd == "available_monitors") {
    Json list = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return list;
  }
  if (cmd == "monitor_from_point") {
    auto px = arg_opt_number(inv, "x");
    if (!px) return std::unexpected(px.error());
    auto py = arg_opt_number(inv, "y");
    if (!py) return std::unexpected(py.error());
    // An absent coordinate counts as 0; the two checks above reject only arguments that could not
    // be read.
    const double x = px->value_or(0.0), y = py->value_or(0.0);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      GdkRectangle geo;
      gdk_monitor_get_geometry(m, &geo);
      const int s = gdk_monitor_get_scale_factor(m);
      // The point is in physical pixels, so the monitor's edges are scaled too. The right and
      // bottom edges are excluded: a monitor 1280 wide at x 0 and scale 2 covers 0 to 2559, and
      // 2560 belongs to its neighbour. A point outside all monitors gives null.
      if (x >= geo.x * s && x < (geo.x + geo.width) * s && y >= geo.y * s && y < (geo.y + geo.height) * s)
        return monitor_json(m);
    }
    return Json(nullptr);
  }
  if (cmd == "cursor_position") {
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::unexpected("no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return point_json(x * scale, y * scale);
  }
  if (cmd == "theme") {
    GtkSettings* settings = gtk_widget_get_settings(widget);
    gboolean dark = FALSE;
    g_autofree char* name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name, nullptr);
    // The dark preference decides first; otherwise the theme's name does: "Adwaita-dark" is dark,
    // "Adwaita" is light.
    if (!dark && name) dark = g_str_has_suffix(name, "-dark") || g_str_has_suffix(name, "-Dark");
    return Json(dark ? "dark" : "light");
  }
  if (cmd == "internal_toggle_maximize") {
    // Maximizing is a request to the window manager, so the null answer does not mean that the
    // window has changed already.
    if (gtk_window_get_resizable(w.window)) {
      gtk_window_is_maximized(w.window) ? gtk_window_unmaximize(w.window) : gtk_window_maximize(w.window);
    }
    return Json(nullptr);
  }
  if (cmd == "activity_name" || cmd == "scene_identifier")
    return std::unexpected("plugin:window|" + cmd + " is not supported on this platform");
  return std::unexpected("Command plugin:window|" + cmd + " not found");
}

// Accepts "main" as well as {"label": "main"}. Other shapes give no label, and emit_to then
// rejects the call.
std::optional<std::string> target_label(const Json& target) {
  if (target.is_string()) return target.get<std::string>();
  if (target.is_object()) {
    if (auto l = target.find("label"); l != target.end() && l->is_string()) return l->get<std::string>();
  }
  return std::nullopt;
}

std::expected<Json, std::string> event_command(Invocation& inv, const std::string& cmd) {
  const std::string key = "plugin:event|" + cmd;
  auto event = arg_text(inv, "event");
  if (!event) return std::unexpected(event.error());
  // This check comes before the command is looked at, so unlisten needs a valid event name too,
  // although it matches by id alone.
  if (event->empty() || event->find_first_of("\"\\\n") != std::string::npos)
    return std::unexpected("invalid event name: " + *event);
  Application& app = *inv.app;
  WindowImpl* w = inv.window->impl();
  if (cmd == "listen") {
    auto h = inv.args.find("handler");
    if (h == inv.args.end() || !h->is_number_integer()) return std::unexpected(argument_error(key, "handler", "expected a callback id"));
    // Ids come from one counter for the whole application, so listeners in different windows draw
    // from the same sequence.
    int id = app.impl().next_event_id++;
    // The listener is stored with the calling window; deliver_page_event later passes the callback
    // id to the page, and on_load_changed drops the entry when a new page takes over.
    w->listeners.push_back({*event, id, h->get<long long>()});
    return Json(id);
  }
  if (cmd == "unlisten") {
    auto id = inv.args.find("eventId");
    if (id == inv.args.end() || !id->is_number_integer()) return std::unexpected(argument_error(key, "eventId", "expected an event id"));
    // Only the calling window's listeners are searched. An id that is not found removes nothing
    // and is still answered with null.
    std::erase_if(w->listeners, [&](const PageListener& l) { return l.event_id == id->get<int>(); });
    return Json(nullptr);
  }
  // A missing payload is sent as null.
  Json payload = inv.args.contains("payload") ? inv.args["payload"] : Json(nullptr);
  if (cmd == "emit") {
    app.emit(*event, payload);
    return Json(nullptr);
  }
  if (cmd == "emit_to") {
    auto label = target_label(inv.args.value("target", Json(nullptr)));
    if (!label) return std::unexpected(argument_error(key, "target", "expected a window label"));
    app.emit_to(*label, *event, payload);
    return Json(nullptr);
  }
  return std::unexpected("Command " + key + " not found");
}

std::expected<Json, std::string> webview_command(Invocation& inv, const std::string& cmd) {
  WindowImpl* w = inv.window->impl();
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->webview));
  if (cmd == "get_all_webviews") {
    Json list = Json::array();
    // A window has one webview here and both go by the same label, so the two fields are equal.
    for (const auto& win : inv.app->windows()) list.push_back({{"label", win->label()}, {"windowLabel", win->label()}});
    return list;
  }
  if (cmd == "webview_size") {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(w->webview), &a);
    return size_json(a.width * scale, a.height * scale);
  }
  if (cmd == "webview_position") {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(w->webview), &a);
    // The position is relative to the enclosing window, not to the screen.
    return point_json(a.x * scale, a.y * scale);
  }
  // Developer tools stay off in this build, so there is nothing to toggle.
  if (cmd == "internal_toggle_devtools") return Json(nullptr);
  return std::unexpected("Command plugin:webview|" + cmd + " not found");
}

}  // namespace

namespace {

// Picks the command set by plugin name and returns its result or the rejection text; the caller
// does the answering, so the command sets need no resolver.
std::expected<Json, std::string> plugin_command(Invocation& inv, const std::string& plugin, const std::string& command) {
  std::expected<Json, std::string> result;
  if (plugin == "app") {
    result = app_command(*inv.app, command);
  } else if (plugin == "event") {
    result = event_command(inv, command);
  } else if (plugin == "window") {
    if (command == "get_all_windows") {
      Json labels = Json::array();
      for (const auto& w : inv.app->windows()) labels.push_back(w->label());
      result = labels;
    } else {
      // The query goes to the window the message came from; a label among the arguments is not
      // consulted.
      result = window_query(*inv.window->impl(), command, inv);
    }
  } else if (plugin == "webview") {
    result = webview_command(inv, command);
  } else if (plugin == "path") {
    result = path_command(inv, command);
  } else if (plugin == "resources") {
    // The shell hands out no resources, so there is never one to close.
    result = command == "close" ? std::unexpected(std::string("resource not found"))
                                : std::unexpected("Command plugin:resources|" + command + " not found");
  } else if (plugin == "image" || plugin == "menu") {
    result = std::unexpected("plugin:" + plugin + "|" + command + " is not supported");
  } else {
    result = std::unexpected("plugin " + plugin + " not found");
  }
  return result;
}

}  // namespace

// Takes the invocation over, so it lives until the command has returned and been answered.
// `plugin` and `command` must not refer to strings inside `inv`, because the move would empty
// them; handle_message passes separate copies.
void route_plugin(Invocation&& inv, const std::string& plugin, const std::string& command) {
  Invocation owned = std::move(inv);
  run_guarded(owned, [&] { owned.resolver.answer(plugin_command(owned, plugin, command)); });
}

}  // namespace shell
