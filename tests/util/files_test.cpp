#include "util/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "support/sandbox.h"
#include "util/encoding.h"
#include "util/text.h"

TEST(Files, DocumentsFolderFollowsUserDirs) {
  const std::string home = sandboxHome();
  EXPECT_EQ(documentsFolder(), home + "/Documents");
  EXPECT_EQ(dataFolder(), home + "/Documents/Deskwick");

  ASSERT_TRUE(ensureDirectory(home + "/.config"));
  const std::string dirs = gbkToUtf8(home) + "/.config/user-dirs.dirs";
  {
    std::ofstream out(dirs);
    out << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        << u8"XDG_DOCUMENTS_DIR=\"$HOME/文档/\"\n";
  }
  EXPECT_EQ(documentsFolder(), home + "/文档");   // GBK text of a UTF-8 folder name
  {
    std::ofstream out(dirs);
    out << "XDG_DOCUMENTS_DIR=\"$HOME/\"\n";       // the home folder itself means none
  }
  EXPECT_EQ(documentsFolder(), home + "/Documents");
  std::remove(dirs.c_str());
}

TEST(Files, FolderNamesReachTheDiskAsUtf8) {
  const std::string folder = dataFolder() + "/订单提醒/a/b";
  EXPECT_TRUE(ensureDirectory(folder));
  EXPECT_TRUE(ensureDirectory(folder));   // already there
  struct stat st;
  EXPECT_EQ(stat((gbkToUtf8(dataFolder()) + u8"/订单提醒/a/b").c_str(), &st), 0);
  EXPECT_FALSE(ensureDirectory(""));
  ASSERT_TRUE(writeWholeFile(dataFolder() + "/plain", "x"));
  EXPECT_FALSE(ensureDirectory(dataFolder() + "/plain/sub"));   // a file is in the way
}

TEST(Files, WholeFileWritesAndReads) {
  ASSERT_TRUE(ensureDirectory(dataFolder()));
  const std::string path = dataFolder() + "/20161205.txt";
  bool found = true;
  EXPECT_EQ(readWholeFile(path, &found), "");
  EXPECT_FALSE(found);
  const std::string bytes("a\0b中\r\n", 7);
  ASSERT_TRUE(writeWholeFile(path, bytes, 0600));
  EXPECT_EQ(readWholeFile(path, &found), bytes);
  EXPECT_TRUE(found);
  EXPECT_TRUE(fileExists(path));
  ASSERT_TRUE(writeWholeFile(path, "new"));
  struct stat st;
  ASSERT_EQ(stat(gbkToUtf8(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);   // an existing file keeps its mode
  EXPECT_EQ(readWholeFile(path), "new");
  EXPECT_FALSE(writeWholeFile(dataFolder() + "/no/such/folder/f", "x"));
}

TEST(Files, AppendedLinesFromManyThreadsStayWhole) {
  ASSERT_TRUE(ensureDirectory(dataFolder()));
  const std::string path = dataFolder() + "/log.txt";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) appendLine(path, "uid" + std::to_string(t) + "|" + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  const auto lines = splitText(readWholeFile(path), "\r\n");
  ASSERT_EQ(lines.size(), 200u);
  for (const auto& line : lines) EXPECT_EQ(line.substr(0, 3), "uid");
}
