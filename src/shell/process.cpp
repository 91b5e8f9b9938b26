#include "shell/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "shell/unique_fd.h"

extern char** environ;

namespace shell {
namespace {

struct Pipe {
  UniqueFd read, write;
};

// Both ends are close-on-exec, so no other child started meanwhile (from any
// thread) inherits them; the child's own end loses the flag through dup2.
// Ends below 3 are moved up: the child sets up 0, 1 and 2 in order, and an
// end sitting on one of those numbers could be replaced before its turn.
std::expected<Pipe, int> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  Pipe p{UniqueFd(fds[0]), UniqueFd(fds[1])};
  for (UniqueFd* end : {&p.read, &p.write}) {
    if (end->get() < 3) {
      int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
      if (moved < 0) return std::unexpected(errno);
      *end = UniqueFd(moved);
    }
  }
  return p;
}

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttr {
 public:
  SpawnAttr() { posix_spawnattr_init(&attr_); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The search execvp makes: names with a slash are used as they are; an unset
// PATH means the system's default; an empty entry is the current directory.
// Fails with ENOENT, or EACCES when only unusable candidates were found.
std::expected<std::string, int> resolve_program(const std::string& name, const char* path_value) {
  if (name.empty()) return std::unexpected(ENOENT);
  if (name.find('/') != std::string::npos) return name;
  std::string_view path = path_value ? path_value : "/bin:/usr/bin";
  int failure = ENOENT;
  while (true) {
    size_t colon = path.find(':');
    std::string_view dir = path.substr(0, colon);
    std::string candidate = dir.empty() ? name : std::string(dir) + "/" + name;
    if (is_executable_file(candidate)) return candidate;
    if (::access(candidate.c_str(), F_OK) == 0) failure = EACCES;
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return std::unexpected(failure);
}

// The inherited environment with the command's variables added or replaced.
std::vector<std::string> child_environment(const Command& cmd) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    if (!cmd.env_set.contains(std::string(name))) env.emplace_back(entry);
  }
  for (const auto& [name, value] : cmd.env_set) env.push_back(name + "=" + value);
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

struct Started {
  pid_t pid = -1;
  UniqueFd stdout_read, stderr_read;
};

// Starts the child. glibc's posix_spawn reports a failed chdir, dup2 or exec
// in the child as its return value, so a missing program is an error here,
// not an exit code of 127.
std::expected<Started, std::string> start(const Command& cmd, bool allow_capture) {
  const char* path_value = std::getenv("PATH");
  if (auto it = cmd.env_set.find("PATH"); it != cmd.env_set.end()) path_value = it->second.c_str();
  auto program = resolve_program(cmd.program, path_value);
  if (!program) return os_error(program.error());

  FileActions actions;
  Started started;
  UniqueFd stdin_write;  // a captured stdin is an empty pipe: the child reads end of file
  std::array<UniqueFd, 3> child_ends;

  const std::array<Stdio, 3> modes = {cmd.stdin_mode, cmd.stdout_mode, cmd.stderr_mode};
  for (int fd = 0; fd < 3; ++fd) {
    Stdio mode = modes[fd];
    if (mode == Stdio::capture && !allow_capture) mode = Stdio::null;
    int rc = 0;
    switch (mode) {
      case Stdio::inherit:
        break;
      case Stdio::null:
        rc = posix_spawn_file_actions_addopen(actions.get(), fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        break;
      case Stdio::capture: {
        auto p = make_pipe();
        if (!p) return os_error(p.error());
        if (fd == 0) {
          child_ends[0] = std::move(p->read);
          stdin_write = std::move(p->write);
        } else {
          child_ends[fd] = std::move(p->write);
          (fd == 1 ? started.stdout_read : started.stderr_read) = std::move(p->read);
        }
        rc = posix_spawn_file_actions_adddup2(actions.get(), child_ends[fd].get(), fd);
        break;
      }
    }
    if (rc != 0) return os_error(rc);
  }
  stdin_write.reset();

  if (cmd.cwd) {
    if (int rc = posix_spawn_file_actions_addchdir_np(actions.get(), cmd.cwd->c_str()); rc != 0)
      return os_error(rc);
  }

  // Start from an empty signal mask and the default SIGPIPE, whatever the
  // spawning thread blocks or ignores: children behave as if run from a shell.
  SpawnAttr attr;
  sigset_t none, pipe_only;
  sigemptyset(&none);
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  posix_spawnattr_setsigmask(attr.get(), &none);
  posix_spawnattr_setsigdefault(attr.get(), &pipe_only);
  posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_texts;
  argv_texts.reserve(cmd.args.size() + 1);
  argv_texts.push_back(cmd.program);
  argv_texts.insert(argv_texts.end(), cmd.args.begin(), cmd.args.end());
  auto argv = pointers(argv_texts);
  auto env_texts = child_environment(cmd);
  auto envp = pointers(env_texts);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program->c_str(), actions.get(), attr.get(), argv.data(), envp.data());
  if (rc != 0) return os_error(rc);
  started.pid = pid;
  return started;
}

// Reads both pipes until each reaches end of file, whichever the child fills
// first, so a child blocked on a full stderr never stalls our stdout reading.
void drain(UniqueFd& out, UniqueFd& err, std::string& out_text, std::string& err_text) {
  std::array<char, 65536> buffer;
  while (out || err) {
    std::array<pollfd, 2> fds{};
    nfds_t n = 0;
    UniqueFd* owners[2];
    std::string* sinks[2];
    if (out) { fds[n] = {out.get(), POLLIN, 0}; owners[n] = &out; sinks[n] = &out_text; ++n; }
    if (err) { fds[n] = {err.get(), POLLIN, 0}; owners[n] = &err; sinks[n] = &err_text; ++n; }
    if (::poll(fds.data(), n, -1) < 0) {
      if (errno == EINTR) continue;
      out.reset();
      err.reset();
      return;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        sinks[i]->append(buffer.data(), static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        owners[i]->reset();
      }
    }
  }
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

std::string os_error_text(int err) {
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not be in `buffer`.
  const char* text = ::strerror_r(err, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

std::expected<Output, std::string> run(const Command& cmd) {
  auto started = start(cmd, true);
  if (!started) return std::unexpected(started.error());

  Output output;
  drain(started->stdout_read, started->stderr_read, output.stdout_text, output.stderr_text);
  int status = wait_for(started->pid);
  if (status < 0) return os_error(errno);
  if (WIFEXITED(status)) {
    output.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    output.status = -1;
    output.signal = WTERMSIG(status);
  }
  return output;
}

std::expected<int, std::string> spawn_detached(const Command& cmd) {
  auto started = start(cmd, false);
  if (!started) return std::unexpected(started.error());
  pid_t pid = started->pid;
  // One reaper per child, waiting for that pid only: other code keeps
  // waiting for its own children, and no process-wide SIGCHLD handler is needed.
  try {
    std::thread([pid] { wait_for(pid); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child runs on and is reaped when we exit.
  }
  return pid;
}

std::optional<std::string> find_in_path(const std::string& name) {
  auto found = resolve_program(name, std::getenv("PATH"));
  if (!found || !is_executable_file(*found)) return std::nullopt;
  return *found;
}

}  // namespace shell
