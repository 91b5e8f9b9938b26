#pragma once
#include <string_view>

namespace zorvi {

// Stops the program at once with `message` on standard error (exit code 101).
[[noreturn]] void fatal(std::string_view message);

}  // namespace zorvi
