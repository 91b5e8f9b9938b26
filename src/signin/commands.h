#pragma once
// Shared sign-in from the pages: state, minting, sharing and forgetting records.
#include "common/command_table.h"

namespace zorvi {

CommandTable signin_commands();

}  // namespace zorvi
