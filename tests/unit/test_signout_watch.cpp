// Starting the sign-out watch when the system cannot give it a thread.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "shell/window.h"
#include "signin/watch.h"

namespace {

// The process's current virtual size in bytes.
rlim_t address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// Leaves a little room for small allocations but none for a thread's stack,
// so that creating a thread fails as it does on a system out of memory or
// processes. This also holds for root, unlike the process limit.
void leave_no_room_for_a_thread() {
  const rlim_t limit = address_space_in_use() + 2 * 1024 * 1024;
  const rlimit rl{limit, limit};
  if (::setrlimit(RLIMIT_AS, &rl) != 0) ::_exit(3);
}

TEST(SignoutWatchDeathTest, NoThreadForTheWatchDoesNotEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto window = std::make_shared<shell::WebviewWindow>("main");
  EXPECT_EXIT(
      {
        leave_no_room_for_a_thread();
        zorvi::start_signout_watch(*window, "https://example.test/");
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The same limit really stops thread creation: without this the case above
// would prove nothing.
TEST(SignoutWatchDeathTest, TheLimitStopsThreadCreation) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        leave_no_room_for_a_thread();
        pthread_t t;
        const int rc = ::pthread_create(&t, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
        ::_exit(rc == 0 ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
