/*
 * Checks how a prompt configuration's name becomes a path under the data folder, and how its text
 * is stored there and read back. The round-trip test runs the read and write commands on a task
 * runtime, while the concurrency test calls the file functions directly so that many threads meet
 * on one path. Both count the directory's entries at the end, so a leftover file fails them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "files/prompt_configs.h"
#include "files/report_text.h"
#include "files_test_support.h"

namespace zuvi::files {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

constexpr const char* kNameRule = "提示配置文件名只能使用小写字母、数字、横线、下划线和 .json 后缀。";

// The path is copied into the closure, so the resolver does not depend on `dir` staying alive.
AppDataDirResolver folder_of(const TempDir& dir) {
  return [path = dir.path()]() -> std::expected<fs::path, std::string> { return path; };
}

TEST(PromptConfigPath, AcceptsOnlyPlainLowerCaseJsonNames) {
  TempDir dir;
  const std::string longest = std::string(91, 'a') + ".json";  // 96 bytes
  struct Case {
    std::string name;
    std::string error;  // empty: accepted
  };
  // Names are trimmed before they are judged: "   " becomes empty and gets the general message, as
  // does the 97-byte name. Dots may stand inside a name, as in "a-b_c.1.json", but two in a row
  // are refused.
  const Case cases[] = {
      {"notes.json", ""},
      {"  notes.json \t", ""},
      {".json", ""},
      {"a-b_c.1.json", ""},
      {longest, ""},
      {"a" + longest, "提示配置文件名无效。"},
      {"   ", "提示配置文件名无效。"},
      {"Notes.json", kNameRule},
      {"notes.JSON", kNameRule},
      {"notes.txt", kNameRule},
      {"json", kNameRule},
      {"a..json", kNameRule},
      {"../x.json", kNameRule},
      {"a/b.json", kNameRule},
      {"a\\b.json", kNameRule},
      {"my notes.json", kNameRule},
      {"café.json", kNameRule},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = prompt_config_path(folder_of(dir), c.name);
    if (c.error.empty()) {
      ASSERT_TRUE(path) << path.error();
      EXPECT_EQ(path->parent_path(), dir.path() / "prompt-configs");
      EXPECT_EQ(path->filename().string(), trim_unicode_whitespace(c.name));
    } else {
      EXPECT_EQ(testing::error_of(path), c.error);
    }
  }
  // The name is valid here, so the error can only come from the resolver, whose text is kept
  // behind a prefix.
  const AppDataDirResolver broken = []() -> std::expected<fs::path, std::string> { return std::unexpected("no folder"); };
  EXPECT_EQ(testing::error_of(prompt_config_path(broken, "a.json")), "获取应用数据目录失败: no folder");
}

TEST(PromptConfigFiles, RoundTripAtTheLimitAndRefuseBeyondIt) {
  TempDir dir;
  framework::TaskRuntime runtime;
  const auto read = [&](std::string name) {
    return testing::run_command(runtime, desktop_read_prompt_config(runtime, folder_of(dir), std::move(name)));
  };
  const auto write = [&](std::string name, std::string contents) {
    return testing::run_command(runtime,
                                desktop_write_prompt_config(runtime, folder_of(dir), std::move(name), std::move(contents)));
  };

  // A failed read would turn into 1 and not equal null, so this passes only for a successful null
  // answer. Where text is expected, the fallback is null for the same reason.
  EXPECT_EQ(read("never.json").value_or(1), nullptr);  // also before the folder exists
  const std::string exact(kPromptConfigLimit, 'x');
  ASSERT_TRUE(write(" big.json ", exact));
  EXPECT_EQ(read("big.json").value_or(nullptr), exact);

  EXPECT_EQ(testing::error_of(write("big.json", exact + "x")), "提示配置文件超过大小限制。");
  EXPECT_EQ(testing::error_of(write("BAD", exact + "x")), "提示配置文件超过大小限制。");  // size is checked first
  // Placed without the write command, so the read has to check the size itself.
  testing::write_text(dir.path() / "prompt-configs" / "placed.json", exact + "x");
  EXPECT_EQ(testing::error_of(read("placed.json")), "提示配置文件超过大小限制。");

  // The contents are stored as plain text and need not parse as JSON.
  ASSERT_TRUE(write("big.json", "not json {"));
  EXPECT_EQ(read("big.json").value_or(nullptr), "not json {");  // shorter text leaves nothing behind
  // These two bytes are not valid UTF-8, so the read answers an error instead of text.
  testing::write_text(dir.path() / "prompt-configs" / "binary.json", "\xff\xfe");
  EXPECT_EQ(testing::error_of(read("binary.json")).rfind("读取提示配置失败: ", 0), 0u);
  // big.json, placed.json and binary.json: the refused writes added nothing.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "prompt-configs"), fs::directory_iterator()), 3);
}

// Writers that share a name must never leave a mix of their texts, and a reader running
// meanwhile must always find a whole file (never nothing).
TEST(PromptConfigFiles, ConcurrentWritesStayWholeAndReadersNeverSeeNothing) {
  TempDir dir;
  const auto path = prompt_config_path(folder_of(dir), "shared.json").value();
  // Written before the reader starts, so a missing file counts as a bad read from the first pass
  // on.
  ASSERT_TRUE(write_prompt_config_file(path, std::string(4096, '@')));

  std::atomic<bool> writing{true};
  std::atomic<int> bad_reads{0};
  std::thread reader([&] {
    while (writing) {
      const auto text = read_prompt_config_file(path);
      // The order matters: front() needs a non-empty text, which the earlier checks ensure.
      if (!text || !*text || (*text)->empty() ||
          (*text)->find_first_not_of((*text)->front()) != std::string::npos) {
        ++bad_reads;
      }
    }
  });
  std::vector<std::thread> writers;
  for (int i = 0; i < 50; ++i) {
    writers.emplace_back([&, i] {
      // Each writer's text is one repeated character of its own, long enough to take time.
      EXPECT_TRUE(write_prompt_config_file(path, std::string(64 * 1024 + i, static_cast<char>('A' + i % 50))));
    });
  }
  // The flag falls only after the last write, so the reader runs alongside all the writers;
  // joining it makes the count final.
  for (auto& writer : writers) writer.join();
  writing = false;
  reader.join();
  EXPECT_EQ(bad_reads.load(), 0);
  // Any writer may finish last, so only wholeness is checked, not which letter won.
  const auto last = read_prompt_config_file(path).value().value();
  EXPECT_EQ(last.find_first_not_of(last.front()), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace zuvi::files
