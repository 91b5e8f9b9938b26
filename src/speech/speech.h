#pragma once
// Speech through the desktop's speech tool.
#include "common/command_table.h"

namespace zorvi {

CommandTable speech_commands();

}  // namespace zorvi
