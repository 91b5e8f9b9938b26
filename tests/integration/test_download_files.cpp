// The begin, chunk and cancel commands on real files in a private TMPDIR.
#include <sys/stat.h>
#include <unistd.h>

#include "download_calls.h"
#include "fake_tools.h"

namespace {

using zv_test::DownloadCalls;
using zv_test::error;
using zv_test::FakeTools;
using zv_test::Json;
using zv_test::mode_of;
using zv_test::read_file;
namespace fs = std::filesystem;

struct Downloads : ::testing::Test {
  FakeTools tools;  // private HOME and TMPDIR
  DownloadCalls calls;
  fs::path tmp() const { return tools.root() / "tmp"; }
  static Json chunk(const std::string& bytes) { return {{"data", DownloadCalls::base64(bytes)}}; }
};

TEST_F(Downloads, BeginCreatesAPrivateFileAndChunksAppendToIt) {
  for (const char* kind : {"update", "tirvak"}) {
    SCOPED_TRACE(kind);
    const fs::path dir = tmp() / (std::string("zorvi-") + kind);
    const std::string begin = std::string("zorvi_") + kind + "_begin";
    const std::string chunk_cmd = std::string("zorvi_") + kind + "_chunk";
    EXPECT_EQ(calls.outcome(begin, {{"filename", "downloads/My App 2.0.AppImage"}, {"total", 6}}),
              (dir / "MyApp2.0.AppImage").string());
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(read_file(dir / "MyApp2.0.AppImage"), "");
    EXPECT_EQ(calls.outcome(chunk_cmd, chunk("abc")), 3);
    EXPECT_EQ(calls.outcome(chunk_cmd, {{"data", ""}}), 3);
    EXPECT_EQ(calls.outcome(chunk_cmd, {{"data", "ZG\nVm"}}), 6);
    EXPECT_EQ(read_file(dir / "MyApp2.0.AppImage"), "abcdef");
  }
}

TEST_F(Downloads, ASecondBeginStartsAfresh) {
  const fs::path dir = tmp() / "zorvi-tirvak";
  calls.download("tirvak", "first.deb", "12345");
  calls.download("tirvak", "second.deb", "ab");
  EXPECT_EQ(calls.outcome("zorvi_tirvak_begin", {{"filename", "second.deb"}}), (dir / "second.deb").string());
  EXPECT_EQ(read_file(dir / "second.deb"), "");  // truncated
  EXPECT_EQ(read_file(dir / "first.deb"), "12345");  // forgotten, left on disk
  EXPECT_EQ(calls.outcome("zorvi_tirvak_chunk", chunk("x")), 1);
}

TEST_F(Downloads, RefusedNamesCreateNothing) {
  EXPECT_EQ(calls.outcome("zorvi_update_begin", {{"filename", "tool.zip"}}), error("unsupported installer kind"));
  EXPECT_EQ(calls.outcome("zorvi_tirvak_begin", {{"filename", "..."}}), error("bad installer name"));
  EXPECT_FALSE(fs::exists(tmp() / "zorvi-update"));
  EXPECT_FALSE(fs::exists(tmp() / "zorvi-tirvak"));
}

TEST_F(Downloads, ChunkNeedsADownloadInProgress) {
  EXPECT_EQ(calls.outcome("zorvi_update_chunk", chunk("abc")), error("no download in progress"));
  EXPECT_EQ(calls.outcome("zorvi_tirvak_chunk", chunk("abc")), error("no download in progress"));

  const std::string path = calls.download("tirvak", "tool.deb", "abc");
  EXPECT_EQ(calls.outcome("zorvi_tirvak_cancel"), nullptr);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(calls.outcome("zorvi_tirvak_chunk", chunk("abc")), error("no download in progress"));
  EXPECT_EQ(calls.outcome("zorvi_tirvak_cancel"), nullptr);  // nothing to cancel is fine
}

TEST_F(Downloads, BadBase64LeavesTheFileAlone) {
  const std::string path = calls.download("update", "tool.deb", "abc");
  EXPECT_EQ(calls.outcome("zorvi_update_chunk", {{"data", "ZGVm*"}}), error("bad base64"));
  EXPECT_EQ(read_file(path), "abc");
  EXPECT_EQ(calls.outcome("zorvi_update_chunk", chunk("d")), 4);
}

TEST_F(Downloads, ADeletedFileIsNotCreatedAgain) {
  const std::string path = calls.download("tirvak", "tool.deb", "abc");
  fs::remove(path);
  EXPECT_EQ(calls.outcome("zorvi_tirvak_chunk", chunk("def")), error("No such file or directory (os error 2)"));
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(Downloads, UpdateChunksReportProgressOnlyWhenTheySucceed) {
  calls.download("update", "tool.deb", "", 8);
  EXPECT_EQ(calls.outcome("zorvi_update_chunk", chunk("a")), 1);
  EXPECT_EQ(calls.outcome("zorvi_update_chunk", {{"data", "*"}}), error("bad base64"));
  EXPECT_EQ(calls.outcome("zorvi_update_chunk", chunk("bcdefgh")), 8);
  calls.download("update", "other.deb", "xy");  // no size announced
  calls.download("tirvak", "tool.deb", "abc");  // catalogue chunks send nothing
  EXPECT_EQ(calls.progress(), (std::vector<Json>{{{"received", 1}, {"total", 8}, {"percent", 13}},
                                                 {{"received", 8}, {"total", 8}, {"percent", 100}},
                                                 {{"received", 2}, {"total", 0}, {"percent", -1}}}));
}

TEST_F(Downloads, DirectoryIsCreatedWithItsParents) {
  ::setenv("TMPDIR", (tmp() / "not" / "yet").c_str(), 1);
  EXPECT_EQ(calls.outcome("zorvi_update_begin", {{"filename", "a.exe"}}), (tmp() / "not/yet/zorvi-update/a.exe").string());
}

// Others can write to the temporary directory: a download directory they
// prepared, or a link to somewhere else, is refused before anything is written.
TEST_F(Downloads, RefusesADirectoryThatIsALinkOrSomeoneElses) {
  const fs::path target = tools.root() / "elsewhere";
  fs::create_directory(target);
  fs::create_directory_symlink(target, tmp() / "zorvi-update");
  EXPECT_EQ(calls.outcome("zorvi_update_begin", {{"filename", "a.exe"}}), error("unsafe download directory"));
  EXPECT_TRUE(fs::is_empty(target));

  ASSERT_EQ(::geteuid(), 0u) << "giving a directory to another user needs root";
  const fs::path foreign = tmp() / "zorvi-tirvak";
  fs::create_directory(foreign);
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  EXPECT_EQ(calls.outcome("zorvi_tirvak_begin", {{"filename", "a.deb"}}), error("unsafe download directory"));
  EXPECT_TRUE(fs::is_empty(foreign));
}

TEST_F(Downloads, AnOwnOpenDirectoryIsClosedToOthers) {
  fs::create_directory(tmp() / "zorvi-update");
  fs::permissions(tmp() / "zorvi-update", fs::perms::all);
  calls.download("update", "a.exe", "abc");
  EXPECT_EQ(mode_of(tmp() / "zorvi-update"), 0700u);
}

// A directory of ours that was left open to others may hold their files: a
// begin makes its file afresh rather than writing into one of theirs.
TEST_F(Downloads, BeginNeverWritesIntoAFileOfAnotherUser) {
  ASSERT_EQ(::geteuid(), 0u) << "giving a file to another user needs root";
  for (const char* kind : {"update", "tirvak"}) {
    SCOPED_TRACE(kind);
    const fs::path dir = tmp() / (std::string("zorvi-") + kind);
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms::all);
    const fs::path theirs = dir / "Setup.exe";
    zv_test::write_file(theirs, "their program");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    fs::permissions(theirs, fs::perms(0666));
    const fs::path kept = tools.root() / (std::string("their-") + kind);
    fs::create_hard_link(theirs, kept);  // still reaches their file if it is replaced

    const std::string path = calls.download(kind, "Setup.exe", "ours");
    EXPECT_EQ(path, theirs.string());
    EXPECT_EQ(read_file(kept), "their program");
    EXPECT_EQ(read_file(path), "ours");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(mode_of(dir), 0700u);
  }
}

TEST_F(Downloads, ChunksDoNotFollowALinkPutInPlaceOfTheFile) {
  const std::string path = calls.download("tirvak", "tool.deb", "abc");
  const fs::path target = tools.root() / "target";
  zv_test::write_file(target, "keep");
  fs::remove(path);
  fs::create_symlink(target, path);
  auto answer = calls.call("zorvi_tirvak_chunk", chunk("def"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(target), "keep");
}

TEST_F(Downloads, BeginDoesNotFollowALinkPutInPlaceOfTheFile) {
  calls.download("tirvak", "tool.deb", "");
  const fs::path target = tools.root() / "target";
  zv_test::write_file(target, "keep");
  fs::create_symlink(target, tmp() / "zorvi-tirvak" / "other.deb");
  EXPECT_EQ(calls.outcome("zorvi_tirvak_begin", {{"filename", "other.deb"}}),
            error("Too many levels of symbolic links (os error 40)"));
  EXPECT_EQ(read_file(target), "keep");
}

}  // namespace
