/*
 * Gives a test process its own X server and a temporary directory tree, and publishes both through
 * environment variables. The constructor creates the tree and sets the variables first, then
 * spawns Xvfb, which inherits them, and waits on a pipe for the display number before setting
 * DISPLAY. The destructor stops the server before deleting the tree. The environment is shared by
 * the whole process, so construct the object before other threads or libraries read it.
 */
#pragma once
// A private X display (Xvfb) and private user directories for one test
// process: DISPLAY, HOME and the XDG directories point at them while a
// PrivateDisplay lives. Set up before GTK or GLib read any of them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

extern char** environ;

namespace zv_test {

class PrivateDisplay {
 public:
  PrivateDisplay() {
    // mkdtemp replaces the X's in place, so it needs a writable string, and root_ is taken from it
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "zv-display-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    for (const char* dir : {"home", "data", "cache", "config", "runtime"}) std::filesystem::create_directories(root_ / dir);
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

    int fds[2];
    // Both ends close on exec; the copy on fd 3 is what Xvfb keeps.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Xvfb writes its display number to fd 3 once it accepts clients.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", nullptr};
    int rc = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      throw std::runtime_error("cannot start Xvfb (is it installed?)");
    }
    // Reading stops at the newline, so "99\n" gives DISPLAY ":99". If Xvfb exits without writing,
    // the read sees end of file because the parent has closed its own write end; otherwise it
    // would block forever.
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb gave no display number");
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
  }

  ~PrivateDisplay() {
    // kill() with -1 would signal all processes the user may signal, hence the guard.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // A copy would stop the same server and delete the same tree twice.
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

 private:
  std::filesystem::path root_;
  pid_t pid_ = -1;
};

}  // namespace zv_test
