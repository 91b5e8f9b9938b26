#include "main/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace zorvi {

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace zorvi
