#pragma once
// What each feature exports to the dispatcher: its commands, each with its
// handler and the thread it runs on. A command is written once, in its
// feature's table; the dispatcher and the permission manifests are built from
// the tables.
#include <span>
#include <string_view>

#include "shell/invocation.h"

namespace zorvi {

enum class Runs {
  inline_call,  // on the calling (main) thread, to completion
  as_task,      // as a detached task on the async runtime; answers when it ends
};

// The handler decodes its arguments (the first bad one is the answer), does
// its work and answers through the invocation's resolver.
struct CommandEntry {
  std::string_view name;
  void (*handler)(shell::Invocation&);
  Runs runs;
};

using CommandTable = std::span<const CommandEntry>;

}  // namespace zorvi
