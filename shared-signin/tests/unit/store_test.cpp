// Feature switch, store directory, marker reader and writer, clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <limits>

#include "shared_signin/store.h"
#include "test_env.h"

using namespace shared_signin;
using signin_test::EnvGuard;
using signin_test::TempDir;

namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream closes on return, so the text is in the file before the code under test reads it.
void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

TEST(FeatureSwitch, UnsetIsOn) {
  EnvGuard env;
  env.unset("ZORVI_SHARED_SIGNIN");
  EXPECT_TRUE(shared_signin_enabled());
}

// Only a value that is exactly "0" after trimming white space, Unicode kinds included, turns the
// feature off. "00", "false" and "off" leave it on. The literals are split before the digit
// because a hex escape takes in every hex digit that follows it.
TEST(FeatureSwitch, Table) {
  const struct {
    const char* value;
    bool enabled;
  } cases[] = {
      {"0", false},     {" 0 ", false},  {"\t0\n", false}, {"\xC2\xA0" "0\xE3\x80\x80", false},
      {"", true},       {"00", true},    {"0x", true},     {"false", true},
      {"off", true},    {"1", true},     {" ", true},      {"\xFF" "0", true},
  };
  for (const auto& c : cases) {
    EnvGuard env;
    env.set("ZORVI_SHARED_SIGNIN", c.value);
    EXPECT_EQ(shared_signin_enabled(), c.enabled) << "value [" << c.value << "]";
  }
}

// 84222325 is the low half of the FNV-1a start value, which is what hashing no bytes gives. A
// missing, empty or non-UTF-8 home therefore shares one name.
TEST(StoreDirName, HashOfHome) {
  EXPECT_EQ(store_dir_name(std::nullopt), "zorvi-signin-84222325");
  EXPECT_EQ(store_dir_name(""), "zorvi-signin-84222325");
  EXPECT_EQ(store_dir_name("/home/user"), "zorvi-signin-09ba673d");
  EXPECT_EQ(store_dir_name("/home/\xFF"), "zorvi-signin-84222325");  // not UTF-8: no bytes
}

// The expected name is worked out separately here: the full 64-bit hash first, relying on unsigned
// wrap-around, then its low 32 bits.
TEST(StoreDirName, EqualsLow32BitsOfFnv1a64) {
  for (const std::string home : {"/root", "/home/ali", "/home/\xD9\x86\xD8\xA7"}) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    // Bytes are read as unsigned char; where char is signed, 0xD9 would be sign-extended and flip
    // the upper bits of the hash.
    for (unsigned char c : home) h = (h ^ c) * 0x100000001b3ull;
    char want[32];
    // The zero padding keeps eight digits, as in "09ba673d" for /home/user.
    std::snprintf(want, sizeof want, "zorvi-signin-%08x", static_cast<unsigned>(h & 0xffffffffu));
    EXPECT_EQ(store_dir_name(home), want) << home;
  }
}

// An explicit directory gets no hashed subdirectory, and the runtime directory is not used.
TEST(StoreDir, ExplicitDirectoryIsTakenAsIs) {
  EnvGuard env;
  env.set("ZORVI_SIGNIN_DIR", "/some/where/else");
  env.set("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ(store_dir(), std::filesystem::path("/some/where/else"));
}

TEST(StoreDir, EmptyExplicitDirectoryIsIgnored) {
  EnvGuard env;
  env.set("ZORVI_SIGNIN_DIR", "");
  env.set("XDG_RUNTIME_DIR", "/run/user/1000");
  env.set("HOME", "/home/user");
  EXPECT_EQ(store_dir(), std::filesystem::path("/run/user/1000/zorvi-signin-09ba673d"));
}

// HOME is unset, so the hash stays the same and only the base changes from step to step. An empty
// XDG_RUNTIME_DIR is passed over just like an unset one.
TEST(StoreDir, RuntimeDirThenTmpdirThenSlashTmp) {
  EnvGuard env;
  env.unset("ZORVI_SIGNIN_DIR");
  env.unset("HOME");
  env.set("XDG_RUNTIME_DIR", "/run/user/7");
  env.set("TMPDIR", "/var/tmp/x");
  EXPECT_EQ(store_dir(), std::filesystem::path("/run/user/7/zorvi-signin-84222325"));
  env.set("XDG_RUNTIME_DIR", "");
  EXPECT_EQ(store_dir(), std::filesystem::path("/var/tmp/x/zorvi-signin-84222325"));
  env.unset("XDG_RUNTIME_DIR");
  EXPECT_EQ(store_dir(), std::filesystem::path("/var/tmp/x/zorvi-signin-84222325"));
  env.unset("TMPDIR");
  EXPECT_EQ(store_dir(), std::filesystem::path("/tmp/zorvi-signin-84222325"));
  env.set("TMPDIR", "");  // safety choice: empty TMPDIR is unset
  EXPECT_EQ(store_dir(), std::filesystem::path("/tmp/zorvi-signin-84222325"));
}

// An empty HOME is hashed as no bytes, giving the same name as an unset one.
TEST(StoreDir, EmptyHomeGivesTheEmptyHash) {
  EnvGuard env;
  env.unset("ZORVI_SIGNIN_DIR");
  env.set("XDG_RUNTIME_DIR", "/r");
  env.set("HOME", "");
  EXPECT_EQ(store_dir(), std::filesystem::path("/r/zorvi-signin-84222325"));
}

// Asking for the path has no side effects; the directory appears only when a lock is taken or a
// marker written.
TEST(StoreDir, CreatesNothing) {
  TempDir tmp;
  EnvGuard env;
  env.unset("ZORVI_SIGNIN_DIR");
  env.set("XDG_RUNTIME_DIR", tmp.path().string());
  const auto dir = store_dir();
  EXPECT_FALSE(std::filesystem::exists(dir));
}

// Accepted is one optional sign followed by decimal digits, with white space around it. Everything
// else gives 0, even a number one past the int64 range, which is not clamped. A stored 0 and an
// unreadable marker thus look the same to callers.
TEST(MarkerParse, Table) {
  const struct {
    std::string text;
    std::int64_t value;
  } cases[] = {
      {" 1700000000000\n", 1700000000000},
      {"1700000000000", 1700000000000},
      {"+5", 5},
      {"-7", -7},
      {"\t42\r\n", 42},
      {"\xE2\x80\x83" "9\xE2\x80\xA8", 9},  // Unicode white space
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"", 0},
      {"\n", 0},
      {"+", 0},
      {"-", 0},
      {"12a", 0},
      {"1 2", 0},
      {"+-5", 0},
      {"--5", 0},
      {"0x10", 0},
      {"12345678901234567890", 0},
      {"9223372036854775808", 0},
      {"1.5", 0},
      {"\xFF" "12", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_signed_out_at(c.text), c.value) << "[" << c.text << "]";
}

TEST(MarkerRead, MissingFileIsZero) {
  TempDir tmp;
  EXPECT_EQ(read_signed_out_at(tmp.path()), 0);
  EXPECT_EQ(read_signed_out_at(tmp.path() / "absent"), 0);
}

TEST(MarkerRead, ReadsTheFile) {
  TempDir tmp;
  write_file(tmp.path() / "signed-out-at", " 1700000000123\n");
  EXPECT_EQ(read_signed_out_at(tmp.path()), 1700000000123);
}

// Opening a FIFO for reading normally blocks until a writer appears, so a plain open would hang
// here forever.
TEST(MarkerRead, DirectoryOrFifoUnderTheNameIsZero) {
  TempDir tmp;
  std::filesystem::create_directory(tmp.path() / "signed-out-at");
  EXPECT_EQ(read_signed_out_at(tmp.path()), 0);
  TempDir tmp2;
  ASSERT_EQ(::mkfifo((tmp2.path() / "signed-out-at").c_str(), 0600), 0);
  EXPECT_EQ(read_signed_out_at(tmp2.path()), 0);  // and does not hang
}

// The result is the larger of the clock and the previous value plus one: 1000 after 1000 gives
// 1001, and 1000 after 5000 gives 5001. At the int64 maximum adding one would overflow, so the
// value stays.
TEST(MarkerWrite, NextValueGrowsStrictly) {
  EXPECT_EQ(next_signed_out_at(1000, 0), 1000);
  EXPECT_EQ(next_signed_out_at(1000, 999), 1000);
  EXPECT_EQ(next_signed_out_at(1000, 1000), 1001);
  EXPECT_EQ(next_signed_out_at(1000, 5000), 5001);  // the clock went back
  const auto max = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(next_signed_out_at(1000, max), max);  // never goes back
}

TEST(MarkerWrite, CreatesDirectoryAndFile) {
  TempDir tmp;
  const auto dir = tmp.path() / "a" / "b";
  ASSERT_TRUE(write_signed_out_at(dir, 1234567890123));
  EXPECT_EQ(read_file(dir / "signed-out-at"), "1234567890123\n");
  // The second value is shorter on purpose. Without truncation the file would read "7", a newline
  // and then "34567890123", which the reader would turn into 0. The smaller number is accepted, so
  // growth is the job of next_signed_out_at, not of the writer.
  ASSERT_TRUE(write_signed_out_at(dir, 7));
  EXPECT_EQ(read_file(dir / "signed-out-at"), "7\n");  // truncated, not appended
  EXPECT_EQ(read_signed_out_at(dir), 7);
}

TEST(MarkerWrite, ModeIs0666BeforeUmask) {
  TempDir tmp;
  const mode_t old = ::umask(0);
  // The result is kept and checked only after the umask is back, so a failure cannot leave the
  // process with a umask of zero.
  const bool ok = write_signed_out_at(tmp.path(), 1);
  ::umask(old);
  ASSERT_TRUE(ok);
  struct stat st{};
  ASSERT_EQ(::stat((tmp.path() / "signed-out-at").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
}

// A link under the marker's name makes the write fail, and the file it points to keeps its text.
TEST(MarkerWrite, DoesNotFollowASymbolicLink) {
  TempDir tmp;
  const auto victim = tmp.path() / "victim";
  write_file(victim, "keep");
  std::filesystem::create_symlink(victim, tmp.path() / "signed-out-at");
  EXPECT_FALSE(write_signed_out_at(tmp.path(), 5));
  EXPECT_EQ(read_file(victim), "keep");
}

// Both sides cut to whole milliseconds in the same way, so the bracket holds even when all three
// readings fall within one millisecond.
TEST(Clock, NowMsIsWallClockMilliseconds) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  const auto now = now_ms();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}
