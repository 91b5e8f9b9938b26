// Commands that start "this program" (the target of /proc/self/exe) start the
// test binary here. Started that way, with an address (of any kind, should a
// check let a wrong one through) as its first argument, the binary must not run
// the suite again, which could start it again without end: it records its
// arguments where the starting test asked and exits. The suite's own
// arguments are all options.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

__attribute__((constructor)) void act_as_the_program(int argc, char** argv, char**) {
  if (argc < 2 || argv[1][0] == '-') return;
  if (const char* log = std::getenv("ZORVI_TEST_PROGRAM_LOG")) {
    std::string line;
    for (int i = 1; i < argc; ++i) line += std::string(argv[i]) + "\n";
    const std::string partial = std::string(log) + ".part";
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      (void)!::write(fd, line.data(), line.size());
      ::close(fd);
      ::rename(partial.c_str(), log);
    }
  }
  _exit(0);
}

}  // namespace
