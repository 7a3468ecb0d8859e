/*
 * Checks the ini layer at two levels: IniDocument parses, queries and edits profile-style text in
 * memory, and the path-based helpers read and rewrite files on disk. The document tests fix the
 * lookup rules and show that edits keep untouched bytes and the text's line-ending style. The file
 * tests each use their own folder under dataFolder().
 */
#include "util/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "util/encoding.h"
#include "util/files.h"

namespace {

const char* const kSample =
    "; saved by hand\r\n"
    "top=before any section\r\n"
    "[登录]\r\n"
    "用户 = 6B6C tag \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"x\r\n"
    "Eq=a=b\r\n"
    "Empty=\r\n"
    "\r\n"
    "[Other]\r\n"
    "k=other\r\n"
    "[登录]\r\n"
    "k=second section\r\n";

}  // namespace

TEST(IniDocument, ReadsLikeAProfileFile) {
  // kSample has CR LF endings, a key before any section and section 登录 twice, so lookups and edits
  // meet both occurrences.
  const IniDocument doc(kSample);
  struct Case {
    std::string section, key;
    std::optional<std::string> expected;
  } cases[] = {
      {"登录", "用户", "6B6C tag"},           // blanks around key and value dropped
      {"登录", "quoted", "  spaced  "},       // one pair of quotes removed, what is inside kept
      {"登录", "single", "x"},
      {"登录", "half", "\"x"},                // unmatched quote stays
      {"登录", "eq", "a=b"},
      {"登录", "empty", ""},                  // present but empty is not missing
      {"登录", "k", std::nullopt},            // the first section of a name is the one read
      {"OTHER", "K", "other"},
      {"登录", "top", std::nullopt},
      {"missing", "k", std::nullopt},
      {"登录", "; saved by hand", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(doc.value(c.section, c.key), c.expected) << c.section << "/" << c.key;
  // sections() keeps file order and repeats; keys() matches the section name regardless of case.
  EXPECT_EQ(doc.sections(), (std::vector<std::string>{"登录", "Other", "登录"}));
  EXPECT_EQ(doc.keys("other"), (std::vector<std::string>{"k"}));
}

TEST(IniDocument, CaseIsFoldedForLettersOnlyNotForSecondBytes) {
  IniDocument doc;
  // These keys differ only in a byte that follows a lead byte, which is not case-folded, so both
  // coexist, while section s is still found as S.
  doc.setValue("s", "\x81\x41", "upper");
  doc.setValue("s", "\x81\x61", "lower");
  EXPECT_EQ(doc.value("S", "\x81\x41"), "upper");
  EXPECT_EQ(doc.value("S", "\x81\x61"), "lower");
}

TEST(IniDocument, WritingKeepsTheRestOfTheText) {
  IniDocument doc(kSample);
  doc.setValue("登录", "EMPTY", "now set");   // replaces in place
  doc.setValue("other", "new", "1");         // goes to the end of its section
  doc.setValue("登录", "added", "2");        // before the blank line that ends the section
  doc.setValue("新", "k", "3");               // new section at the end
  // The new section gets a blank line before it, and every added line ends with CR LF like the
  // rest of the text.
  EXPECT_EQ(doc.text(),
            "; saved by hand\r\n"
            "top=before any section\r\n"
            "[登录]\r\n"
            "用户 = 6B6C tag \r\n"
            "Quoted=\"  spaced  \"\r\n"
            "Single='x'\r\n"
            "Half=\"x\r\n"
            "Eq=a=b\r\n"
            "EMPTY=now set\r\n"
            "added=2\r\n"
            "\r\n"
            "[Other]\r\n"
            "k=other\r\n"
            "new=1\r\n"
            "[登录]\r\n"
            "k=second section\r\n"
            "\r\n"
            "[新]\r\n"
            "k=3\r\n");
  // A second removal of the same key finds nothing and returns false.
  EXPECT_TRUE(doc.removeKey("other", "K"));
  EXPECT_FALSE(doc.removeKey("other", "K"));
  // Only the one section named Other is removed, matched regardless of case.
  EXPECT_TRUE(doc.removeSection("OTHER"));
  EXPECT_EQ(doc.sections(), (std::vector<std::string>{"登录", "登录", "新"}));
}

TEST(IniDocument, UnixLineEndsStayAndValuesCannotAddLines) {
  IniDocument doc("[a]\nx=1");
  // Line breaks in a value become blanks, \r\n giving two and \n one, so no section is added; the
  // new line takes the \n ending, and x=1, which had none, gains one.
  doc.setValue("a", "y", "2\r\n[evil]\nz=3");
  EXPECT_EQ(doc.text(), "[a]\nx=1\ny=2  [evil] z=3\n");
  EXPECT_EQ(doc.sections(), std::vector<std::string>{"a"});
}

class IniFile : public testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps each test's file apart from the others'.
    folder = dataFolder() + "/ini-" + testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(ensureDirectory(folder));
    path = folder + "/配置.ini";
  }
  std::string folder, path;
};

TEST_F(IniFile, MissingFileGivesTheFallbackAndWritingCreatesIt) {
  EXPECT_EQ(readIniValue(path, "插件配置", "是否音效", "0"), "0");
  EXPECT_TRUE(readIniSections(path).empty());
  ASSERT_TRUE(writeIniValue(path, "插件配置", "是否音效", "1"));
  EXPECT_EQ(readIniValue(path, "插件配置", "是否音效", "0"), "1");
  EXPECT_EQ(readWholeFile(path), "[插件配置]\r\n是否音效=1\r\n");
  EXPECT_TRUE(deleteIniKey(path, "插件配置", "是否音效"));
  EXPECT_EQ(readIniValue(path, "插件配置", "是否音效", "gone"), "gone");
  EXPECT_FALSE(deleteIniSection(path, "nothing"));
}

TEST_F(IniFile, LongValuesModesAndNoTemporaryLeftovers) {
  const std::string big(300000, 'A');
  // The mode applies when the file is created; the second write passes none.
  ASSERT_TRUE(writeIniValue(path, "登录", "提交cookies_w", big, 0600));
  ASSERT_TRUE(writeIniValue(path, "登录", "用户", "u"));
  EXPECT_EQ(readIniValue(path, "登录", "提交cookies_w"), big);
  EXPECT_EQ(readIniKeys(path, "登录"), (std::vector<std::string>{"提交cookies_w", "用户"}));
  struct stat st;
  ASSERT_EQ(stat(gbkToUtf8(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);   // kept by the second write
  int entries = 0;
  // Only the ini file may remain, so a write leaves no temporary file in the folder.
  for (const auto& e : std::filesystem::directory_iterator(gbkToUtf8(folder))) (void)e, ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(IniFile, ConcurrentWritersLoseNoKey) {
  constexpr int kThreads = 8, kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < kKeys; ++k)
        writeIniValue(path, "s" + std::to_string(t % 2), "k" + std::to_string(t) + "_" + std::to_string(k), "v");
    });
  for (auto& th : threads) th.join();
  // Threads alternate between sections s0 and s1 with distinct key names, so 8 × 25 = 200 keys
  // must survive across both sections.
  EXPECT_EQ(readIniKeys(path, "s0").size() + readIniKeys(path, "s1").size(), size_t{kThreads * kKeys});
}
