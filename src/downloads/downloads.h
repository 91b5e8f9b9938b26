#pragma once
// Chunked downloads of an update or a catalogue app, and the update install.
#include "common/command_table.h"

namespace zorvi {

CommandTable download_commands();

}  // namespace zorvi
