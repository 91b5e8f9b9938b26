/*
 * Runs download and catalogue commands against one headless application and returns their answers
 * in forms that tests can compare. The application and its two slots live as long as the object,
 * so a begin and the chunks after it work on the same application. Progress events arrive through
 * a listener and collect in a list that a mutex guards, since they may come from another thread.
 */
#pragma once
// A headless application with fresh download slots, and helpers to call the
// download and catalogue commands through the dispatcher and wait for the
// one answer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <glib.h>

#include "common/download_slot.h"
#include "dispatch_call.h"
#include "main/dispatch.h"
#include "shell/application.h"

namespace zv_test {

namespace fs = std::filesystem;
using shell::Json;

class DownloadCalls {
 public:
  DownloadCalls() : app_(shell::Application::headless({})) {
    // The slots are handed over before a command can run. The listener keeps `this`, so the object
    // must stay where it is; the mutex member already rules out copying and moving.
    app_->manage(std::make_shared<zorvi::UpdateSlot>());
    app_->manage(std::make_shared<zorvi::CatalogueSlot>());
    app_->listen("zorvi://update-progress", [this](const Json& payload) {
      std::lock_guard lock(mutex_);
      progress_.push_back(payload);
    });
  }

  shell::Application& app() { return *app_; }

  shell::Answer call(const std::string& command, Json args = Json::object()) {
    return dispatch_call(*app_, command, std::move(args));
  }

  // The answer's value, or its error text, as one JSON value for comparisons.
  Json outcome(const std::string& command, Json args = Json::object()) {
    // A failure becomes a plain string: error text "x" gives "error: x", the same value that
    // error("x") builds.
    auto a = call(command, std::move(args));
    return a ? *a : Json(std::string("error: ") + a.error());
  }

  // Begins a download of `kind` ("update" or "tirvak") and sends `bytes`.
  std::string download(const std::string& kind, const std::string& filename, const std::string& bytes,
                       std::optional<std::uint64_t> total = std::nullopt) {
    Json args = {{"filename", filename}};
    if (total) args["total"] = *total;
    auto path = call("zorvi_" + kind + "_begin", args);
    if (!path) ADD_FAILURE() << "begin " << filename << ": " << path.error();
    // Empty `bytes` begins the download without sending a chunk, so a test can send its own.
    // Failures are recorded without stopping the test, and a failed begin returns an empty path.
    if (!bytes.empty()) {
      auto sent = call("zorvi_" + kind + "_chunk", {{"data", base64(bytes)}});
      if (!sent) ADD_FAILURE() << "chunk " << filename << ": " << sent.error();
    }
    return path ? path->get<std::string>() : std::string();
  }

  // Returns a copy, so the caller can walk it while new events arrive.
  std::vector<Json> progress() {
    std::lock_guard lock(mutex_);
    return progress_;
  }

  static std::string base64(const std::string& bytes) {
    // The length is passed explicitly, so NUL bytes are encoded too; GLib allocates the result and
    // g_free releases it.
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out(text);
    g_free(text);
    return out;
  }

 private:
  std::unique_ptr<shell::Application> app_;
  std::mutex mutex_;
  std::vector<Json> progress_;
};

inline Json error(const std::string& text) { return Json("error: " + text); }

// A file that cannot be opened reads as an empty string.
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes can be read back
  // straight away.
  std::ofstream(path, std::ios::binary) << bytes;
}

inline unsigned mode_of(const fs::path& path) {
  // lstat reports a symbolic link itself, not its target. The mask drops the file type, so 0100600
  // becomes 0600; 0 means the lookup failed.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace zv_test
