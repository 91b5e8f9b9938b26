#pragma once
// The one command handler of the program, built from the features' command
// tables: matches the name and runs the command inline or as a task.
#include <span>
#include <string_view>

#include "common/command_table.h"
#include "shell/invocation.h"

namespace zorvi {

// The features' tables, in the order the features are wired in.
std::span<const CommandTable> command_tables();

// Exact, case-sensitive match of a command name; null for unknown names.
const CommandEntry* match_command(std::string_view name);

bool invoke_dispatch(shell::Invocation&& inv);
bool invoke_handler_shim(shell::Invocation inv);

}  // namespace zorvi
