/*
 * Tests reading, writing and copying local files, first through the blocking functions and at the
 * end through the commands that run them on a task runtime. Content crosses the interface as
 * base64 and is limited to kTransferBound decoded bytes, while copying hands back just a byte
 * count. The tests work in a TempDir and compare exact error texts, including the system's error
 * number. Several also count directory entries or reread the old file, because a refused or failed
 * write must leave no trace.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "framework/base64.h"
#include "files/file_transfer.h"
#include "files/local_path.h"
#include "files_test_support.h"

namespace zuvi::files {
namespace {

using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

void make_sized_file(const fs::path& path, std::uint64_t size) {
  // resize_file needs an existing file, so an empty one is made first. Growing it fills it with
  // zero bytes without writing the content out.
  write_text(path, "");
  fs::resize_file(path, size);
}

TEST(FileRead, AnswersNameSizeAndContentAndRefusesMoreThanTheBound) {
  TempDir dir;
  write_text(dir.path() / "a.txt", "hello");
  auto small = read_file_blocking(dir.str("a.txt"));
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(to_json(*small).dump(), R"({"name":"a.txt","size":5,"contentBase64":"aGVsbG8="})");

  make_sized_file(dir.path() / "exact.bin", kTransferBound);
  auto exact = read_file_blocking(dir.str("exact.bin"));
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->size, kTransferBound);
  // Base64 turns each started group of 3 bytes into 4 characters: 33,554,432 bytes make 11,184,811
  // groups, hence 44,739,244 characters.
  EXPECT_EQ(exact->content_base64.size(), 44'739'244u);

  make_sized_file(dir.path() / "over.bin", kTransferBound + 1);
  EXPECT_EQ(testing::error_of(read_file_blocking(dir.str("over.bin"))),
            "文件超过 32MB（33554433 字节）——请走 daemon /ext/:id/data/* 文件通道，不经对话框内容回传");
}

TEST(FileRead, FailsOnMissingPathsAndFolders) {
  TempDir dir;
  EXPECT_EQ(testing::error_of(read_file_blocking(dir.str("missing"))),
            "读取文件元数据失败 " + dir.str("missing") + ": No such file or directory (os error 2)");
  // A folder passes the metadata step and fails at the read.
  EXPECT_EQ(testing::error_of(read_file_blocking(dir.str())),
            "读取文件失败 " + dir.str() + ": Is a directory (os error 21)");
}

TEST(FileWrite, WritesUpToTheBoundAndNothingBeyondIt) {
  TempDir dir;
  const std::string exact = framework::base64_encode(std::string(kTransferBound, 'x'));
  auto written = write_file_blocking(dir.str("deep/er/exact.bin"), exact);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, kTransferBound);
  EXPECT_EQ(fs::file_size(dir.path() / "deep/er/exact.bin"), kTransferBound);

  // One byte more completes the last group of three, so this text is exactly as long as the
  // accepted one and differs in padding. A check on encoded length alone could not tell them
  // apart; the limit applies to the decoded size, which the message reports.
  const std::string over = framework::base64_encode(std::string(kTransferBound + 1, 'x'));
  EXPECT_EQ(testing::error_of(write_file_blocking(dir.str("new/over.bin"), over)),
            "内容超过 32MB（33554433 字节）——请走 daemon 文件通道");
  EXPECT_FALSE(fs::exists(dir.path() / "new"));  // no folder created for refused content
}

TEST(FileWrite, EmptyContentTruncatesAndBadBase64WritesNothing) {
  TempDir dir;
  write_text(dir.path() / "f.txt", "old content");
  // Empty text is valid base64 for zero bytes, so this is a real write that empties the file, not
  // a request to skip.
  EXPECT_EQ(write_file_blocking(dir.str("f.txt"), ""), 0u);
  EXPECT_EQ(read_text(dir.path() / "f.txt"), "");

  write_text(dir.path() / "g.txt", "keep");
  // "QQ" lacks the "==" that would complete its group of four. Decoding has to come before the
  // file is touched, or "keep" would be lost.
  EXPECT_EQ(testing::error_of(write_file_blocking(dir.str("g.txt"), "QQ")), "base64 解码失败: Invalid padding");
  EXPECT_EQ(read_text(dir.path() / "g.txt"), "keep");
}

TEST(FileWrite, BareNameLandsInTheCurrentFolder) {
  TempDir dir;
  const auto previous = fs::current_path();
  fs::current_path(dir.path());
  const auto written = write_file_blocking("bare.txt", framework::base64_encode("x"));
  // The current folder belongs to the whole process. It is restored before the assertion, since a
  // failing ASSERT leaves the function at once and later tests would run in a removed folder.
  fs::current_path(previous);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read_text(dir.path() / "bare.txt"), "x");
}

TEST(FileWrite, KeepsModeFollowsLinksAndLeavesNoTemporaryFiles) {
  TempDir dir;
  const fs::path target = dir.path() / "secret.txt";
  write_text(target, "old");
  // Owner read and write is narrower than the usual mode of a new file, so a replacement that lost
  // the old mode would show up below.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(target, dir.path() / "link.txt");

  ASSERT_TRUE(write_file_blocking(dir.str("link.txt"), framework::base64_encode("new text")));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
  EXPECT_EQ(read_text(target), "new text");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Two entries, the target and the link: a leftover temporary file would make it three.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// A write that fails half way (here: the file-size limit is hit) must leave the old file as it
// was, not truncated.
TEST(FileWrite, FailureHalfWayLeavesTheOldFileIntact) {
  TempDir dir;
  const std::string old(3000, 'o');
  write_text(dir.path() / "f.bin", old);

  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, error 27,
  // which the function can report.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit limited = previous;
  // The limit lies between the old 3,000 bytes and the new 10,000, so the write starts and then
  // fails. Just the soft limit is lowered, which allows raising it again afterwards.
  limited.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const auto result = write_file_blocking(dir.str("f.bin"), framework::base64_encode(std::string(10000, 'n')));
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(testing::error_of(result), "写入文件失败 " + dir.str("f.bin") + ": File too large (os error 27)");
  EXPECT_EQ(read_text(dir.path() / "f.bin"), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FileWrite, FolderThatCannotBeCreatedIsNamed) {
  TempDir dir;
  write_text(dir.path() / "plain", "");
  // The parent "plain" is a regular file. The error names the folder that could not be made, not
  // the file to be written.
  EXPECT_EQ(testing::error_of(write_file_blocking(dir.str("plain/sub/f.txt"), "")),
            "创建目录失败 " + dir.str("plain/sub") + ": Not a directory (os error 20)");
}

TEST(PathParts, SplitsLikeTheDialogsAndTheReadExpect) {
  struct Case {
    const char* path;
    std::optional<std::string> parent;
    std::optional<std::string> name;
  };
  // An empty parent and a missing one differ: "report.pdf" has the parent "", while "/" and ""
  // have none. Trailing slashes and "." parts are skipped, so "/a/./b/." splits into "/a" and "b".
  // A final ".." is not a name, though its parent is still given.
  const Case cases[] = {
      {"/out/report.pdf", "/out", "report.pdf"},
      {"report.pdf", "", "report.pdf"},
      {"/out/", "/", "out"},
      {"/", std::nullopt, std::nullopt},
      {"/a/..", "/a", std::nullopt},
      {"/a/./b/.", "/a", "b"},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto parts = split_path(c.path);
    EXPECT_EQ(parts.parent, c.parent);
    EXPECT_EQ(parts.name, c.name);
  }
  // The byte 0xFF is not valid UTF-8, so it becomes the replacement character U+FFFD, encoded as
  // EF BF BD.
  EXPECT_EQ(last_component_text("/x/\xff.txt"), "\xEF\xBF\xBD.txt");
}

TEST(FileCopy, ResolvesTheSourceAndChecksTheTarget) {
  TempDir dir;
  const std::string home = dir.str("home");
  fs::create_directories(home);
  write_text(dir.path() / "home/notes.txt", "notes");
  write_text(dir.path() / "a.txt", "aaa");
  fs::create_directories(dir.path() / "folder");
  const std::string out = dir.str("out.txt");

  struct Case {
    std::string src;
    std::optional<std::string> home;
    std::string dest;
    std::string error;  // empty: the copy succeeds
  };
  // A leading "~" is expanded when it stands alone or before a slash or backslash, and just when a
  // home is given; "~user" stays as it is and fails as a relative path. Source and target are
  // trimmed. Unlike writing, copying does not create a missing target folder.
  const Case cases[] = {
      {"~/notes.txt", home, out, ""},
      {"~\\notes.txt", home, out, ""},
      {"  " + dir.str("a.txt") + "  ", std::nullopt, "  " + out + " ", ""},
      {"~/notes.txt", std::nullopt, out, "not_found: ~/notes.txt"},
      {"~", home, out, "不是文件: " + home},
      {"~user/a.txt", home, out, "需要绝对路径: ~user/a.txt"},
      {"notes.txt", home, out, "需要绝对路径: notes.txt"},
      {dir.str("missing.txt"), home, out, "not_found: " + dir.str("missing.txt")},
      {dir.str("folder"), home, out, "不是文件: " + dir.str("folder")},
      {dir.str("a.txt"), home, "   ", "目标路径为空"},
      {dir.str("a.txt"), home, dir.str("nowhere/x.txt"),
       "复制失败 " + dir.str("nowhere/x.txt") + ": No such file or directory (os error 2)"},
      {dir.str("a.txt"), home, dir.str("folder"), "复制失败 " + dir.str("folder") + ": Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src + " -> " + c.dest);
    // Removes the result of the previous case, so a copy that did nothing cannot pass on an old
    // file.
    fs::remove(out);
    const auto copied = copy_local_file(c.src, c.dest, c.home);
    if (c.error.empty()) {
      ASSERT_TRUE(copied) << copied.error();
      EXPECT_EQ(*copied, fs::file_size(out));
    } else {
      EXPECT_EQ(testing::error_of(copied), c.error);
    }
  }
}

TEST(FileCopy, ReplacesTargetsAndLeavesASelfCopyUntouched) {
  TempDir dir;
  write_text(dir.path() / "a.txt", "new");
  write_text(dir.path() / "b.txt", "old and longer");
  fs::permissions(dir.path() / "a.txt", fs::perms::owner_read | fs::perms::owner_write);
  // The target shrinks from 14 bytes to 3, so leftover old text would show. It also takes over the
  // source's mode, checked below.
  EXPECT_EQ(copy_local_file(dir.str("a.txt"), dir.str("b.txt"), std::nullopt), 3u);
  EXPECT_EQ(read_text(dir.path() / "b.txt"), "new");
  EXPECT_EQ(fs::status(dir.path() / "b.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);

  fs::create_symlink(dir.path() / "a.txt", dir.path() / "alias.txt");
  // Three spellings of the source itself: the same path, a symbolic link and a path with a "."
  // part. Opening the target with truncation would empty the source before it was read, so the
  // match must be found by file, not by text.
  for (const std::string& target : {dir.str("a.txt"), dir.str("alias.txt"), dir.str("./a.txt")}) {
    EXPECT_EQ(copy_local_file(dir.str("a.txt"), target, std::nullopt), 3u);
    EXPECT_EQ(read_text(dir.path() / "a.txt"), "new");
  }
}

TEST(FileCommands, RunOnTheBlockingPoolAndAnswerJson) {
  TempDir dir;
  framework::TaskRuntime runtime;
  const auto wrote = testing::run_command(runtime, desktop_fs_write_file(runtime, dir.str("x/y.txt"), "aGk="));
  ASSERT_TRUE(wrote) << wrote.error();
  EXPECT_EQ(wrote->dump(), "2");
  {
    // The copy command takes its home folder from USERPROFILE, so "~/x/y.txt" means the file
    // written above. The variable must stay set until run_command returns.
    ScopedEnv profile("USERPROFILE", dir.str());
    const auto copied = testing::run_command(runtime, desktop_fs_copy_file(runtime, "~/x/y.txt", dir.str("z.txt")));
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(copied->dump(), "2");
  }
  const auto read = testing::run_command(runtime, desktop_fs_read_file(runtime, dir.str("z.txt")));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->dump(), R"({"name":"z.txt","size":2,"contentBase64":"aGk="})");
  EXPECT_EQ(testing::error_of(testing::run_command(runtime, desktop_fs_read_file(runtime, dir.str("none")))).rfind("读取文件元数据失败 ", 0), 0u);
}

}  // namespace
}  // namespace zuvi::files
