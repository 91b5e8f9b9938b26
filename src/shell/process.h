#pragma once
// Child processes started from an argument vector (never a command string).
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// For stdin, `capture` is an empty pipe (the child reads end of file at once);
// spawn_detached treats a captured stream as `null`.
enum class Stdio { inherit, null, capture };

struct Command {
  std::string program;             // a path, or a name looked up in PATH
  std::vector<std::string> args;   // without argv[0]; argv[0] is `program`
  std::map<std::string, std::string> env_set;  // added to / overriding the inherited environment
  std::optional<std::string> cwd;
  Stdio stdin_mode = Stdio::null;
  Stdio stdout_mode = Stdio::inherit;
  Stdio stderr_mode = Stdio::inherit;
};

struct Output {
  int status = -1;         // exit code; -1 when killed by a signal
  int signal = 0;          // the signal that ended it, 0 otherwise
  std::string stdout_text; // captured output (empty unless captured)
  std::string stderr_text;
  bool success() const { return status == 0; }
};

// The system's text for an errno value: "No such file or directory (os error 2)".
std::string os_error_text(int err);

// The same text as a failed result.
inline std::unexpected<std::string> os_error(int err) { return std::unexpected(os_error_text(err)); }

// Runs the command and waits for it. Fails with os_error_text when it cannot start.
std::expected<Output, std::string> run(const Command& cmd);

// Starts the command without waiting; the child is reaped in the background
// so it never lingers as a zombie. Returns its pid.
std::expected<int, std::string> spawn_detached(const Command& cmd);

// Looks `name` up in PATH the way execvp does; nullopt when not found.
std::optional<std::string> find_in_path(const std::string& name);

}  // namespace shell
