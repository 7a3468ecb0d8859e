/*
 * Times the chat-list and task-list readers on synthetic pages of 256, 1024, 4096 and 16384
 * repeated entries, from Range with multiplier 4. Each page is built once, outside the timed loop,
 * so only parsing is measured. Throughput and the O(N) fit are both reported against the page size
 * in bytes.
 */
#include <benchmark/benchmark.h>

#include "marketplace/chat_readers.h"
#include "marketplace/panel_readers.h"

namespace {

// A chat list page (GBK) of `n` conversations, about 600 bytes each.
std::string chatListPage(int n) {
  std::string page = "<html><body><div class=\"chat-list\">";
  for (int i = 0; i < n; ++i) {
    // Adding i to an eight-digit base keeps every id eight digits long up to 16383 entries
    // (10016383). Each entry then has the same length, so the page size grows exactly linearly
    // with n.
    const std::string uid = std::to_string(10000000 + i);
    page += "<dl class=\"user-information clearfix\"><dt><a href=\"http://u.zbj.com/notice/ChatDetailV2-page-1-"
            "dialogueUserId-" + uid + ".html?uid=" + uid + "&type=1\" target=\"_blank\"><img src=\"http://avatar."
            "zbj.com/020/46/12/200x200_avatar_34.jpg\" alt=\"青竹设计" + uid + "\" width=\"48\"></a></dt><dd>"
            "<p class=\"gray6 msg-detail\">   您好，logo 的初稿\t已经发您邮箱了，请查收并提出修改意见  </p>"
            "<span class=\"likto time\">2016-12-05 14:03</span></dd></dl>\n";
  }
  page += "</div><div class=\"pagination\"><span>1</span></div></body></html>";
  return page;
}

// A task category page (GBK) of `n` tasks, about 500 bytes each.
std::string taskListPage(int n) {
  // Each task opens by closing the row before it. The first task closes this header cell, and the
  // trailer closes the last task's row.
  std::string page = "<html><body><div class=\"list-search-box ui-form-minisearch\"></div><table><tbody><tr><td>head";
  for (int i = 0; i < n; ++i) {
    const std::string id = std::to_string(12000000 + i);
    page += "</td></tr><tr><td class=\"list-task-title\"><a class=\"t\" target=\"_blank\" href=\"http://task.zbj.com/" +
            id + "/\" data-linkid=\"{obj:'main'}\">火锅店LOGO设计" + id + "</a><p class=\"list-task-ctn\">为新开的"
            "火锅店设计LOGO，要求简洁大气，体现重庆特色</p></td><td><span class=\"list-task-reward\">&yen;&nbsp;800"
            "</span></td><td><span class=\"highlight\">5</span>/20";
  }
  page += "</td></tr></tbody></table><ul><li>1</li></ul></body></html>";
  return page;
}

void BM_ChatList(benchmark::State& state) {
  const std::string page = chatListPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto entries = parseChatList(page);
    // Passing the vector's data keeps the parse result observable, so the optimizer cannot drop
    // the call.
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  // N is the page size in bytes rather than the entry count, so benchmark::oN fits time per byte.
  state.SetComplexityN(static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ChatList)->RangeMultiplier(4)->Range(256, 16384)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_TaskList(benchmark::State& state) {
  const std::string page = taskListPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto items = parseTaskList(page);
    benchmark::DoNotOptimize(items.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.SetComplexityN(static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_TaskList)->RangeMultiplier(4)->Range(256, 16384)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace
