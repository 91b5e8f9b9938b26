#pragma once
// A private bin directory of fake tools (from fakes/) that record each run:
// the tool, its pid, where its stdin and stdout went, its APPDIR and its
// arguments. While a FakeTools lives, PATH is that directory only, and HOME
// and TMPDIR point into it; the previous values come back afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/process.h"

#ifndef ZV_FAKES_DIR
#error "ZV_FAKES_DIR names the directory of the fake tools"
#endif

namespace zv_test {

namespace fs = std::filesystem;

struct Run {
  std::string tool;
  int pid = 0;
  std::string stdin_target;
  std::string stdout_target;
  std::string appdir;  // "<unset>" when the tool had no APPDIR
  std::vector<std::string> args;
};

class FakeTools {
 public:
  FakeTools() {
    // Found before PATH is replaced; the fakes need the real `which` to
    // answer for them.
    real_which_ = shell::find_in_path("which");
    for (const char* name : {"PATH", "HOME", "TMPDIR", "ZV_FAKE_LOG", "ZV_FAKE_STATUS", "ZV_FAKE_ENGINE_OUT", "ZV_FAKE_HOLD"}) {
      const char* value = ::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::string pattern = (fs::temp_directory_path() / "zv-fakes-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(bin());
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "tmp");
    ::setenv("PATH", bin().c_str(), 1);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    ::setenv("ZV_FAKE_LOG", log().c_str(), 1);
    ::unsetenv("ZV_FAKE_STATUS");
    ::unsetenv("ZV_FAKE_ENGINE_OUT");
    ::unsetenv("ZV_FAKE_HOLD");
  }
  ~FakeTools() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  FakeTools(const FakeTools&) = delete;
  FakeTools& operator=(const FakeTools&) = delete;

  fs::path root() const { return root_; }
  fs::path bin() const { return root_ / "bin"; }
  fs::path log() const { return root_ / "runs.log"; }

  // Copies the fake `name` to `dest` (default: the bin directory), executable.
  static fs::path install_fake(const std::string& name, const fs::path& dest) {
    fs::path source = fs::path(ZV_FAKES_DIR) / name;
    if (!fs::is_regular_file(source)) throw std::runtime_error("missing fake tool " + source.string());
    fs::copy_file(source, dest, fs::copy_options::overwrite_existing);
    fs::permissions(dest, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return dest;
  }
  fs::path add(const std::string& name) { return install_fake(name, bin() / name); }

  // Makes the real `which` available in the private bin directory.
  void add_which() {
    if (!real_which_) throw std::runtime_error("the real `which` is not on PATH");
    fs::create_symlink(*real_which_, bin() / "which");
  }

  std::vector<Run> runs() const {
    std::ifstream in(log(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<Run> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\036', start)) != std::string::npos; start = end + 1) {
      std::vector<std::string> fields;
      for (size_t f = start; f < end;) {
        size_t nul = text.find('\0', f);
        if (nul == std::string::npos || nul > end) nul = end;
        fields.push_back(text.substr(f, nul - f));
        f = nul + 1;
      }
      if (fields.size() < 5) throw std::runtime_error("malformed fake run record");
      Run run{fields[0], std::stoi(fields[1]), fields[2], fields[3], fields[4], {}};
      run.args.assign(fields.begin() + 5, fields.end());
      out.push_back(std::move(run));
    }
    return out;
  }

  // Waits for `count` runs to have been recorded; a bound for detached runs,
  // not a measure of speed.
  std::vector<Run> wait_for_runs(size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto got = runs();
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      got = runs();
    }
    return got;
  }

 private:
  std::optional<std::string> real_which_;
  std::map<std::string, std::optional<std::string>> saved_;
  fs::path root_;
};

// Where this process's own stdout goes, to compare with an inherited stream.
inline std::string own_stdout_target() { return fs::read_symlink("/proc/self/fd/1").string(); }

}  // namespace zv_test
