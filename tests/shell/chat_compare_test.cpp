#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/chat_compare.h"

namespace {

struct Entry {
  std::string nickname;
  std::string time;
};

TEST(ChatCompare, ChangeDecision) {
  const std::vector<Entry> snap{{"张三", "10:05"}, {"李四", "09:30"}, {"王五", "昨天"}};
  struct Case {
    const char* name;
    std::vector<Entry> fresh;
    bool unchanged;
  } cases[] = {
      {"same list", snap, true},
      {"new order", {{"王五", "昨天"}, {"张三", "10:05"}, {"李四", "09:30"}}, true},
      {"one vanished", {{"张三", "10:05"}, {"李四", "09:30"}}, true},
      {"new message time", {{"张三", "10:07"}, {"李四", "09:30"}, {"王五", "昨天"}}, false},
      {"new conversation", {{"赵六", "10:09"}, {"张三", "10:05"}}, false},
      {"empty fresh list", {}, false},
      // Substring matches count: a nickname and time held inside a snapshot entry's texts.
      {"substring match", {{"三", "10:0"}}, true},
      // Both must hold for one and the same snapshot entry.
      {"name of one, time of another", {{"张三", "09:30"}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(chatListUnchanged(c.fresh, snap), c.unchanged) << c.name;
  EXPECT_FALSE(chatListUnchanged(snap, std::vector<Entry>{}));
}

}  // namespace
