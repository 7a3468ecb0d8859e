/*
 * Benchmarks three pieces of chat view work, each over 3000 items: laying out single items,
 * drawing single items, and filling a whole view with history and grabbing it at the bottom. The
 * first two build one list of items and call prepareChatViewResources before measuring. All three
 * first call app(), so that one offscreen QApplication exists before any widget or painter is
 * made.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "shell/chat_item.h"
#include "shell/chat_skins.h"
#include "shell/chat_view.h"

// Layout and drawing of chat items, the work of every history fill, resize and repaint.
namespace {

// Creates the QApplication only on the first call, after setting the offscreen platform so the
// benchmarks run without a display. argc and argv are static because QApplication keeps referring
// to them for its whole lifetime.
QApplication& app() {
  static int argc = 1;
  static char name[] = "chat_view_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *a;
}

// Every third item (i = 0, 3, 6…) is a time line and the rest are text messages. Items with i
// divisible by 5 but not by 3, such as 5 and 10, get a longer text padded with 60 'x' characters,
// so some messages wrap over several lines. Odd items are on the own side and take skin 1.
std::vector<ChatViewItem> sampleItems(int count) {
  std::vector<ChatViewItem> items;
  for (int i = 0; i < count; ++i) {
    ChatViewItem item;
    item.kind = i % 3 == 0 ? kChatTextLine : kChatTextMessage;
    item.caption = "青竹设计";
    item.text = i % 3 == 0 ? "2016-12-05 14:03"
                           : std::string("您好，logo 的初稿已经发您邮箱了，请查收。") + std::to_string(i) +
                                 (i % 5 == 0 ? std::string(" 修改意见请在三个工作日内反馈，谢谢！").append(60, 'x') : "");
    item.ownSide = i % 2 == 1;
    item.skinIndex = item.ownSide ? 1 : 0;
    item.styleValue = 1;
    item.convertTexts();
    items.push_back(std::move(item));
  }
  return items;
}

void BM_LayoutItems(benchmark::State& state) {
  app();
  prepareChatViewResources();
  std::vector<ChatViewItem> items = sampleItems(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Every iteration lays out all items again at a row width of 600.
    for (ChatViewItem& item : items) layoutChatItem(item, 600);
    benchmark::DoNotOptimize(items.back().height);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayoutItems)->Arg(3000);

void BM_DrawItems(benchmark::State& state) {
  app();
  prepareChatViewResources();
  std::vector<ChatViewItem> items = sampleItems(static_cast<int>(state.range(0)));
  for (ChatViewItem& item : items) layoutChatItem(item, 600);
  QImage target(600, 440, QImage::Format_ARGB32_Premultiplied);
  MemoryCanvas canvas;
  for (auto _ : state) {
    QPainter p(&target);
    int y = 0;
    for (const ChatViewItem& item : items) {
      // y % 440 wraps the drawing position into the 440-pixel-high target, so later items draw
      // over earlier ones instead of off the image.
      drawChatItem(p, 0, y % 440, item, canvas);
      y += item.height;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawItems)->Arg(3000);

// Filling a view with a long history and painting it at the bottom, as the chat window does.
void BM_FillAndPaintView(benchmark::State& state) {
  app();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    QWidget host;
    host.resize(624, 440);
    auto* view = new ChatView(&host, 0, 0, 624, 440, 0, 1);
    for (int i = 0; i < count; ++i) {
      // Even values of i add a time line before the message, so a count of 3000 yields 4500 items.
      // Items processed still counts 3000.
      if (i % 2 == 0) view->addTextLine("2016-12-05 14:03");
      view->addTextMessage("青竹设计", nullptr, "您好，logo 的初稿已经发您邮箱了 " + std::to_string(i), 0, false,
                           i % 2 == 1);
    }
    view->scrollToBottom();
    // grab() makes the viewport paint at its scrolled-to-bottom position, and DoNotOptimize keeps
    // the result from being discarded.
    benchmark::DoNotOptimize(view->viewport()->grab());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FillAndPaintView)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
