#pragma once
// The catalogue: installing, listing and launching its apps.
#include "common/command_table.h"

namespace zorvi {

CommandTable catalogue_commands();

}  // namespace zorvi
