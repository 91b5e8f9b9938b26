// The shell's path helpers: lexical path operations and the well-known
// directories of the desktop user.
#include <glib.h>

#include <filesystem>

#include "shell/application.h"
#include "shell/args.h"
#include "shell/path_commands.h"
#include "shell/process.h"

namespace shell {

namespace fs = std::filesystem;

namespace {

std::expected<std::vector<std::string>, std::string> arg_paths(const Invocation& inv, const std::string& key) {
  auto it = inv.args.find("paths");
  if (it == inv.args.end() || !it->is_array()) return std::unexpected(argument_error(key, "paths", "expected a list of texts"));
  std::vector<std::string> out;
  for (const auto& p : *it) {
    if (!p.is_string()) return std::unexpected(argument_error(key, "paths", "expected a list of texts"));
    out.push_back(p.get<std::string>());
  }
  return out;
}

std::string normal(const fs::path& p) {
  std::string s = p.lexically_normal().string();
  if (s.size() > 1 && s.ends_with('/')) s.pop_back();
  return s.empty() ? "." : s;
}

std::optional<std::string> directory(const std::string& name, const std::string& identifier) {
  auto user = [](GUserDirectory d) -> std::optional<std::string> {
    const char* p = g_get_user_special_dir(d);
    return p ? std::optional<std::string>(p) : std::nullopt;
  };
  auto app = [&](const char* base) { return (fs::path(base) / identifier).string(); };
  if (name == "Audio") return user(G_USER_DIRECTORY_MUSIC);
  if (name == "Desktop") return user(G_USER_DIRECTORY_DESKTOP);
  if (name == "Document") return user(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "Download") return user(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "Picture") return user(G_USER_DIRECTORY_PICTURES);
  if (name == "Public") return user(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "Template") return user(G_USER_DIRECTORY_TEMPLATES);
  if (name == "Video") return user(G_USER_DIRECTORY_VIDEOS);
  if (name == "Cache") return std::string(g_get_user_cache_dir());
  if (name == "Config") return std::string(g_get_user_config_dir());
  if (name == "Data" || name == "LocalData") return std::string(g_get_user_data_dir());
  if (name == "Home") return std::string(g_get_home_dir());
  if (name == "Runtime") return std::string(g_get_user_runtime_dir());
  if (name == "Temp") return std::string(g_get_tmp_dir());
  if (name == "Font") return (fs::path(g_get_user_data_dir()) / "fonts").string();
  if (name == "AppConfig") return app(g_get_user_config_dir());
  if (name == "AppData" || name == "AppLocalData") return app(g_get_user_data_dir());
  if (name == "AppCache") return app(g_get_user_cache_dir());
  if (name == "AppLog") return (fs::path(app(g_get_user_data_dir())) / "logs").string();
  if (name == "Executable") return (fs::path(g_get_home_dir()) / ".local" / "bin").string();
  if (name == "Resource") {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path().string();
  }
  return std::nullopt;
}

}  // namespace

std::expected<Json, std::string> path_command(const Invocation& inv, const std::string& cmd) {
  const std::string key = "plugin:path|" + cmd;
  if (cmd == "join" || cmd == "resolve") {
    auto paths = arg_paths(inv, key);
    if (!paths) return std::unexpected(paths.error());
    fs::path joined;
    for (const auto& p : *paths) joined /= p;
    if (cmd == "resolve" && !joined.is_absolute()) {
      // The directory the program started in may have been deleted since.
      std::error_code ec;
      fs::path cwd = fs::current_path(ec);
      if (ec) return std::unexpected("cannot resolve against the current directory: " + os_error_text(ec.value()));
      joined = cwd / joined;
    }
    return Json(normal(joined));
  }
  if (cmd == "resolve_directory") {
    auto name = arg_text(inv, "directory");
    if (!name) return std::unexpected(name.error());
    auto sub = arg_opt_text(inv, "path");
    if (!sub) return std::unexpected(sub.error());
    auto dir = directory(*name, inv.app ? inv.app->context().identifier : std::string());
    if (!dir) return std::unexpected("unknown path: " + *name);
    return Json(sub->has_value() ? normal(fs::path(*dir) / **sub) : *dir);
  }
  auto path = arg_text(inv, "path");
  if (!path) return std::unexpected(path.error());
  fs::path p(*path);
  if (cmd == "is_absolute") return Json(p.is_absolute());
  if (cmd == "normalize") return Json(normal(p));
  if (cmd == "dirname") {
    auto parent = fs::path(normal(p)).parent_path();
    if (parent.empty()) return std::unexpected("path has no parent: " + *path);
    return Json(parent.string());
  }
  if (cmd == "extname") {
    auto ext = p.extension().string();
    if (ext.size() < 2) return std::unexpected("path has no extension: " + *path);
    return Json(ext.substr(1));
  }
  if (cmd == "basename") {
    auto name = fs::path(normal(p)).filename().string();
    auto ext = arg_opt_text(inv, "ext");
    if (!ext) return std::unexpected(ext.error());
    if (ext->has_value() && name.size() > (*ext)->size() && name.ends_with(**ext)) name.resize(name.size() - (*ext)->size());
    return Json(name);
  }
  return std::unexpected("Command " + key + " not found");
}

}  // namespace shell
