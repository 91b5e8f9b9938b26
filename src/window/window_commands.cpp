#include "window/window_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/decode.h"
#include "common/panel.h"
#include "common/trusted_caller.h"
#include "shell/application.h"
#include "shell/args.h"
#include "shell/process.h"
#include "window/bridge_script.h"
#include "window/preamble.h"

namespace zorvi {

namespace {

constexpr const char* kPlatformName = "\u0632\u0648\u0631\u0648\u06cc";  // زوروی
constexpr double kDefaultWidth = 1280, kDefaultHeight = 800;
constexpr double kMaxWidth = 7680, kMaxHeight = 4320;

bool label_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

shell::Size clamped(std::optional<double> width, std::optional<double> height, double min_width, double min_height) {
  return {std::min(kMaxWidth, std::max(min_width, width.value_or(kDefaultWidth))),
          std::min(kMaxHeight, std::max(min_height, height.value_or(kDefaultHeight)))};
}

void answer(shell::Invocation& inv, const shell::Done& done) {
  if (done)
    inv.resolver.resolve(nullptr);
  else
    inv.resolver.reject(done.error());
}

// The target of /proc/self/exe, however long it is.
std::expected<std::string, std::string> own_executable() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return shell::os_error(errno);
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The gate commands: the calling window, shown, when it is the program's own page.
void show_trusted_caller(shell::Invocation& inv) {
  shell::WindowPtr window;
  if (!take(inv, supplied_window(inv), window)) return;
  if (!is_trusted_caller(*window)) return inv.resolver.reject("gate: not the application's own page");
  answer(inv, window->show());
}

}  // namespace

std::string clean_window_label(const std::optional<std::string>& label) {
  std::string out;
  for (char c : label.value_or(kDefaultWindowLabel)) {
    if (!label_character(c)) continue;
    out += c;
    if (out.size() == kMaxWindowLabel) break;
  }
  return out.empty() ? kDefaultWindowLabel : out;
}

shell::Size window_ctl_size(std::optional<double> width, std::optional<double> height) {
  return clamped(width, height, 320, 240);
}

shell::Size opened_window_size(std::optional<double> width, std::optional<double> height) {
  return clamped(width, height, 480, 360);
}

std::string default_window_title(const std::optional<std::string>& title) { return title.value_or(kPlatformName); }

std::string opened_window_init_script() {
  auto panel = shell::Url::parse(PANEL_URL());
  std::string script = "window.__ZV_PANEL_URL=";
  script += quote_js_string(panel ? panel->serialize() : PANEL_URL());
  script += ";\n";
  script += DESKTOP_BRIDGE_SCRIPT();
  return script;
}

std::expected<shell::Url, AddressFault> panel_host_address(std::string_view url) {
  auto panel = shell::Url::parse(PANEL_URL());
  if (!panel) return std::unexpected(AddressFault::no_panel_address);
  auto address = shell::Url::parse(url);
  if (!address) return std::unexpected(AddressFault::bad_address);
  if (address->scheme() != "https" || !address->host() || address->host() != panel->host())
    return std::unexpected(AddressFault::foreign_host);
  return *address;
}

shell::Done apply_window_op(shell::WebviewWindow& window, std::string_view op, std::optional<double> width,
                            std::optional<double> height) {
  if (op == "size") {
    // Only the resize decides the answer; leaving fullscreen or the
    // maximised state and centring are best effort.
    (void)window.set_fullscreen(false);
    (void)window.unmaximize();
    if (auto done = window.set_size(window_ctl_size(width, height)); !done) return done;
    (void)window.center();
    return {};
  }
  if (op == "close") return window.close();
  if (op == "front") {
    (void)window.show();
    return window.set_focus();
  }
  if (op == "framed") return window.set_decorations(true);
  if (op == "frameless") return window.set_decorations(false);
  if (op == "maximize") return window.maximize();
  if (op == "fullscreen") return window.set_fullscreen(true);
  return std::unexpected("zorvi_window_ctl: unknown op");
}

namespace {

using shell::Invocation;

void zorvi_window_ctl(Invocation& inv) {
  shell::WindowPtr window;
  std::string op;
  std::optional<double> width, height;
  if (!take(inv, supplied_window(inv), window) || !take(inv, shell::arg_text(inv, "op"), op) ||
      !take(inv, shell::arg_opt_number(inv, "width"), width) ||
      !take(inv, shell::arg_opt_number(inv, "height"), height))
    return;
  answer(inv, apply_window_op(*window, op, width, height));
}

void zorvi_open_window(Invocation& inv) {
  std::string url;
  std::optional<double> width, height;
  std::optional<std::string> label_arg, title;
  if (!inv.app) return inv.resolver.reject("invalid args `app` for command `" + inv.command + "`: no application");
  if (!take(inv, shell::arg_text(inv, "url"), url) || !take(inv, shell::arg_opt_number(inv, "width"), width) ||
      !take(inv, shell::arg_opt_number(inv, "height"), height) ||
      !take(inv, shell::arg_opt_text(inv, "label"), label_arg) || !take(inv, shell::arg_opt_text(inv, "title"), title))
    return;

  auto address = panel_host_address(url);
  if (!address) {
    switch (address.error()) {
      case AddressFault::no_panel_address: return inv.resolver.reject("zorvi_open_window: no panel address");
      case AddressFault::bad_address: return inv.resolver.reject("zorvi_open_window: bad address");
      case AddressFault::foreign_host: return inv.resolver.reject("zorvi_open_window: foreign host refused");
    }
  }

  const std::string label = clean_window_label(label_arg);
  if (auto existing = inv.app->get_window(label)) {
    // An open window keeps its page, size and title; it only comes forward.
    (void)existing->show();
    (void)existing->set_focus();
    return inv.resolver.resolve(nullptr);
  }

  shell::WindowBuilder builder;
  builder.label = label;
  builder.address = *address;
  builder.title = default_window_title(title);
  builder.inner_size = opened_window_size(width, height);
  builder.focused = true;
  builder.init_scripts = {opened_window_init_script()};
  auto created = inv.app->create_window(std::move(builder));
  if (!created) return inv.resolver.reject(created.error());
  (void)(*created)->set_focus();
  inv.resolver.resolve(nullptr);
}

void zorvi_open_app_window(Invocation& inv) {
  std::string url;
  if (!take(inv, shell::arg_text(inv, "url"), url)) return;
  auto address = panel_host_address(url);
  if (!address) {
    switch (address.error()) {
      case AddressFault::no_panel_address: return inv.resolver.reject("zorvi_open_app_window: no panel address");
      case AddressFault::bad_address: return inv.resolver.reject("bad address");
      case AddressFault::foreign_host: return inv.resolver.reject("foreign host refused");
    }
  }
  auto program = own_executable();
  if (!program) return inv.resolver.reject(program.error());

  // The address is the child's one argument: always https on the panel host,
  // so it can never be taken for an option.
  shell::Command child;
  child.program = *program;
  child.args = {address->serialize()};
  child.stdin_mode = shell::Stdio::inherit;
  child.stdout_mode = shell::Stdio::inherit;
  child.stderr_mode = shell::Stdio::inherit;
  auto started = shell::spawn_detached(child);
  if (!started) return inv.resolver.reject(started.error());
  inv.resolver.resolve(nullptr);
}

void zorvi_gate_open(Invocation& inv) { show_trusted_caller(inv); }

void zorvi_gate_show(Invocation& inv) { show_trusted_caller(inv); }

void zorvi_app_ready(Invocation& inv) {
  shell::WindowPtr window;
  if (!take(inv, supplied_window(inv), window)) return;
  if (!is_trusted_caller(*window)) return inv.resolver.reject("ready: not the application's own page");
  inv.resolver.resolve(nullptr);
}

constexpr CommandEntry kCommands[] = {
    {"zorvi_window_ctl", zorvi_window_ctl, Runs::as_task},
    {"zorvi_open_window", zorvi_open_window, Runs::as_task},
    {"zorvi_open_app_window", zorvi_open_app_window, Runs::inline_call},
    {"zorvi_gate_open", zorvi_gate_open, Runs::inline_call},
    {"zorvi_gate_show", zorvi_gate_show, Runs::inline_call},
    {"zorvi_app_ready", zorvi_app_ready, Runs::inline_call},
};

}  // namespace

CommandTable window_commands() { return kCommands; }

}  // namespace zorvi
