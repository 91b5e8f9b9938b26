// The update progress percentage and how each kind of update file is started.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "downloads/update_install.h"

namespace {

using zorvi::update_percent;

TEST(UpdatePercent, RoundsHalvesUpAndCapsAtOneHundred) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::uint64_t received, total;
    std::int32_t percent;
  } cases[] = {
      {1, 3, 33},       {1, 8, 13},   {7, 8, 88},    {199, 200, 100}, {1500, 1000, 100},
      {0, 5, 0},        {5, 0, -1},   {0, 0, -1},    {1, 200, 1},     {1, 201, 0},
      {kMax, 1, 100},   {1, kMax, 0}, {kMax, kMax, 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(update_percent(c.received, c.total), c.percent) << c.received << " of " << c.total;
}

TEST(UpdateProgress, PayloadCarriesTheThreeCounts) {
  const auto json = zorvi::to_json(zorvi::make_update_progress(1, 8));
  EXPECT_EQ(json, (shell::Json{{"received", 1}, {"total", 8}, {"percent", 13}}));
}

TEST(InstallerStart, ChoosesByTheFileNameEnding) {
  const struct {
    const char* path;
    const char* program;  // "=" for the file itself
    std::vector<std::string> args;
    bool make_executable;
  } cases[] = {
      {"/t/zorvi-update/Setup.EXE", "=", {"/S", "/UPDATE", "/R"}, false},
      {"/t/zorvi-update/tool.MSI", "=", {"/S", "/UPDATE", "/R"}, false},
      {"/t/zorvi-update/.exe", "=", {"/S", "/UPDATE", "/R"}, false},
      {"/t/zorvi-update/Game.AppImage", "=", {}, true},
      {"/t/zorvi-update/.appimage", "=", {}, true},
      {"/t/zorvi-update/update.deb", "xdg-open", {"/t/zorvi-update/update.deb"}, false},
      {"/t/zorvi-update/notes.txt", "xdg-open", {"/t/zorvi-update/notes.txt"}, false},
      {"/t/zorvi-update/exe", "xdg-open", {"/t/zorvi-update/exe"}, false},
      {"/", "xdg-open", {"/"}, false},
  };
  for (const auto& c : cases) {
    auto start = zorvi::installer_start(c.path);
    EXPECT_EQ(start.command.program, std::string(c.program) == "=" ? c.path : c.program) << c.path;
    EXPECT_EQ(start.command.args, c.args) << c.path;
    EXPECT_EQ(start.make_executable, c.make_executable) << c.path;
    EXPECT_EQ(start.command.stdin_mode, shell::Stdio::inherit);
    EXPECT_EQ(start.command.stdout_mode, shell::Stdio::null);
    EXPECT_EQ(start.command.stderr_mode, shell::Stdio::null);
  }
}

}  // namespace
