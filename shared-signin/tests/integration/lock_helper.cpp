// Helper process for the lock tests.
//   lock_helper contend DIR COUNTER HOLDER ITERATIONS
//     ITERATIONS times: take the lock, prove that nobody else holds it
//     (exclusive creation of HOLDER), read-increment-write COUNTER, release.
//     Exit 3: lock not obtained; 4: a second holder was seen.
//   lock_helper hold DIR MILLISECONDS READY_FILE [--no-unlock]
//     takes the lock, creates READY_FILE, holds for MILLISECONDS, releases
//     (or, with --no-unlock, exits leaving the lock file behind).
//   lock_helper race DIR START_NS HOLD_MS HOLDER
//     at the wall-clock instant START_NS (nanoseconds since the epoch) tries
//     the lock once (no wait); when taken, holds it HOLD_MS with HOLDER
//     created exclusively. Exit 0: held; 1: busy; 3: other error; 4: HOLDER
//     already existed (someone else held the lock at the same time).
//   lock_helper try DIR MS
//     lock_store with a wait of MS. Exit 0: taken (and released); 1: busy;
//     3: other error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "shared_signin/store.h"

using namespace shared_signin;

namespace {

int contend(const std::string& dir, const std::string& counter, const std::string& holder, int iterations) {
  for (int i = 0; i < iterations; ++i) {
    auto lock = lock_store(dir, std::chrono::seconds(30));
    if (!lock) return 3;
    const int fd = ::open(holder.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return 4;
    ::close(fd);
    long value = 0;
    {
      std::ifstream in(counter);
      in >> value;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // widen any race window
    {
      std::ofstream out(counter, std::ios::trunc);
      out << value + 1 << "\n";
    }
    ::unlink(holder.c_str());
    unlock_store(*lock);
  }
  return 0;
}

int hold(const std::string& dir, int ms, const std::string& ready, bool unlock) {
  auto lock = lock_store(dir, std::chrono::seconds(10));
  if (!lock) return 3;
  { std::ofstream(ready) << "ready\n"; }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  if (unlock) unlock_store(*lock);
  return 0;
}

int race(const std::string& dir, long long start_ns, int hold_ms, const std::string& holder) {
  const timespec start{static_cast<time_t>(start_ns / 1000000000), static_cast<long>(start_ns % 1000000000)};
  while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &start, nullptr) == EINTR) {
  }
  auto lock = lock_store(dir, std::chrono::seconds(0));
  if (!lock) return lock.error().kind == LockErrorKind::Busy ? 1 : 3;
  const int fd = ::open(holder.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return 4;
  ::close(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
  ::unlink(holder.c_str());
  unlock_store(*lock);
  return 0;
}

int try_lock(const std::string& dir, int ms) {
  auto lock = lock_store(dir, std::chrono::milliseconds(ms));
  if (!lock) return lock.error().kind == LockErrorKind::Busy ? 1 : 3;
  unlock_store(*lock);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "contend" && argc == 6) return contend(argv[2], argv[3], argv[4], std::stoi(argv[5]));
  if (mode == "hold" && (argc == 5 || argc == 6)) {
    return hold(argv[2], std::stoi(argv[3]), argv[4], !(argc == 6 && std::string(argv[5]) == "--no-unlock"));
  }
  if (mode == "race" && argc == 6) return race(argv[2], std::stoll(argv[3]), std::stoi(argv[4]), argv[5]);
  if (mode == "try" && argc == 4) return try_lock(argv[2], std::stoi(argv[3]));
  std::fprintf(stderr,
               "usage: lock_helper contend DIR COUNTER HOLDER N | hold DIR MS READY [--no-unlock]"
               " | race DIR START_NS HOLD_MS HOLDER | try DIR MS\n");
  return 64;
}
