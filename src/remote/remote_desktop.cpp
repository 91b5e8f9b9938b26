#include "remote/remote_desktop.h"

#include <system_error>

#include "common/panel.h"
#include "shell/args.h"
#include "shell/process.h"
#include "shell/runtime.h"
#include "shell/text.h"

namespace zorvi::remote {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRemoteDesktopPath = "/app/remote-desktop";
constexpr std::size_t kMinPasswordChars = 8;
constexpr std::size_t kMaxPasswordBytes = 128;

std::unexpected<std::string> not_remote_desktop_app() { return std::unexpected(std::string(kNotRemoteDesktopApp)); }

// The service manager, pkexec: the page learns of their outcome only through
// a later info call, so only a failed start is an error.
std::expected<void, std::string> run_and_ignore_status(const std::string& program, std::vector<std::string> args) {
  shell::Command cmd;
  cmd.program = program;
  cmd.args = std::move(args);
  cmd.stdin_mode = shell::Stdio::inherit;
  auto ended = shell::run(cmd);
  if (!ended) return std::unexpected(ended.error());
  return {};
}

std::optional<fs::path> own_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe;
}

}  // namespace

bool is_remote_desktop_panel(std::string_view panel_url) {
  return panel_url.find(kRemoteDesktopPath) != std::string_view::npos;
}

std::string engine_not_installed_error() { return "engine not installed"; }

std::vector<fs::path> rd_engine_candidates(const std::optional<fs::path>& program) {
  std::vector<fs::path> candidates;
  if (program && program->has_parent_path()) candidates.push_back(program->parent_path() / "engine" / kEngineName);
  candidates.emplace_back(std::string("/opt/zorvi-remote-desktop/") + kEngineName);
  candidates.emplace_back(std::string("/usr/bin/") + kEngineName);
  return candidates;
}

std::optional<fs::path> find_rd_engine() {
  for (const auto& candidate : rd_engine_candidates(own_executable())) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> run_rd_engine(const fs::path& engine, const std::string& argument) {
  shell::Command cmd;
  cmd.program = engine.string();
  cmd.args = {argument};
  cmd.env_set["APPDIR"] = engine.parent_path().string();
  cmd.stdin_mode = shell::Stdio::null;
  cmd.stdout_mode = shell::Stdio::capture;
  cmd.stderr_mode = shell::Stdio::capture;  // read so the engine never blocks on it, then dropped
  auto ended = shell::run(cmd);
  if (!ended) return std::unexpected(ended.error());
  return std::string(shell::trim_unicode(shell::utf8_lossy(ended->stdout_text)));
}

bool is_acceptable_password(std::string_view password) {
  return shell::char_count(password) >= kMinPasswordChars && password.size() <= kMaxPasswordBytes &&
         password.find_first_of("\"'") == std::string_view::npos;
}

shell::Json parse_rd_info(std::string_view engine_output) {
  std::string_view object_line = "{}";
  for (std::string_view rest = engine_output;;) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    line = shell::trim_start_unicode(line);
    if (line.starts_with('{')) {
      object_line = line;
      break;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }

  shell::Json info = shell::Json::parse(object_line, nullptr, /*allow_exceptions=*/false);
  if (!info.is_object()) info = shell::Json::object();
  info["installed"] = true;
  const auto service = info.find("service");
  const bool service_on = service != info.end() && service->is_boolean() && service->get<bool>();
  if (!service_on) info["id"] = nullptr;
  return info;
}

std::expected<void, std::string> rd_start(std::string_view panel_url) {
  if (!is_remote_desktop_panel(panel_url)) return not_remote_desktop_app();
  return run_and_ignore_status("systemctl", {"--user", "start", kServiceUnit});
}

std::expected<shell::Json, std::string> rd_info(std::string_view panel_url) {
  if (!is_remote_desktop_panel(panel_url)) return not_remote_desktop_app();
  auto engine = find_rd_engine();
  if (!engine) return shell::Json{{"installed", false}};
  auto output = run_rd_engine(*engine, "--zorvi-info");
  if (!output) return std::unexpected(output.error());
  return parse_rd_info(*output);
}

std::expected<void, std::string> rd_new_password(std::string_view panel_url) {
  if (!is_remote_desktop_panel(panel_url)) return not_remote_desktop_app();
  auto engine = find_rd_engine();
  if (!engine) return std::unexpected(engine_not_installed_error());
  auto output = run_rd_engine(*engine, "--zorvi-new-password");
  if (!output) return std::unexpected(output.error());
  return {};
}

// The password goes to the engine only as pkexec's argument; it is never
// stored, logged or put into an error text here.
std::expected<void, std::string> rd_set_password(std::string_view panel_url, const std::string& password) {
  if (!is_remote_desktop_panel(panel_url)) return not_remote_desktop_app();
  if (!is_acceptable_password(password)) return std::unexpected(std::string(kBadPassword));
  auto engine = find_rd_engine();
  if (!engine) return std::unexpected(engine_not_installed_error());
  return run_and_ignore_status("pkexec", {engine->string(), "--password", password});
}

}  // namespace zorvi::remote

namespace zorvi {

namespace {

using shell::Invocation;

// The engine's runs wait for child processes (a password dialog may stay open
// for long), so they go to the blocking pool and never hold an async worker.
// Work that throws answers with the failure, like any other command.
template <class Work>
void on_blocking_pool(Invocation& inv, Work work) {
  auto owned = std::make_shared<Invocation>(std::move(inv));
  shell::TaskRuntime::global().spawn_blocking([owned, work = std::move(work)]() mutable {
    shell::run_guarded(*owned, [&] { owned->resolver.answer(work()); });
  });
}

shell::Answer as_null(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(done.error());
  return shell::Json(nullptr);
}

void zorvi_rd_start(Invocation& inv) {
  on_blocking_pool(inv, [] { return as_null(remote::rd_start(PANEL_URL())); });
}

void zorvi_rd_info(Invocation& inv) {
  on_blocking_pool(inv, []() -> shell::Answer {
    auto info = remote::rd_info(PANEL_URL());
    if (!info) return std::unexpected(info.error());
    return std::move(*info);
  });
}

void zorvi_rd_new_password(Invocation& inv) {
  on_blocking_pool(inv, [] { return as_null(remote::rd_new_password(PANEL_URL())); });
}

void zorvi_rd_set_password(Invocation& inv) {
  auto password = shell::arg_text(inv, "password");
  if (!password) return inv.resolver.reject(password.error());
  on_blocking_pool(inv, [password = std::move(*password)] {
    return as_null(remote::rd_set_password(PANEL_URL(), password));
  });
}

constexpr CommandEntry kCommands[] = {
    {"zorvi_rd_start", zorvi_rd_start, Runs::as_task},
    {"zorvi_rd_info", zorvi_rd_info, Runs::as_task},
    {"zorvi_rd_new_password", zorvi_rd_new_password, Runs::as_task},
    {"zorvi_rd_set_password", zorvi_rd_set_password, Runs::as_task},
};

}  // namespace

CommandTable remote_desktop_commands() { return kCommands; }

}  // namespace zorvi
