#pragma once

namespace zorvi {

// The program's entry: configuration, command-line options, environment,
// addresses, display name, then the window shell's event loop. Never returns.
[[noreturn]] void app_main(int argc, char** argv);

}  // namespace zorvi
