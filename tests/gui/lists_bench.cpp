/*
 * Benchmarks filling a grid and an icon list with 5000 rows each on the sample window, and
 * decoding PNG and JPEG pictures of three sizes. The list benchmarks share one offscreen
 * QApplication made on first use. Each iteration clears, refills and redraws, then processes
 * events, so painting is part of the measured time.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include "gui/kit.h"

using namespace gui;

namespace {

// The argument count and vector are static because QApplication keeps references to them for its
// whole life; the platform variable is set before the first construction so no display is needed.
QApplication& app() {
  static int argc = 1;
  static char name[] = "gui_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication a(argc, argv);
  return a;
}

void BM_FillGrid5000(benchmark::State& state) {
  app();
  Window* w = Window::load("KitSampleWindow");
  Grid& g = w->grid("访客_表格");
  // Column 2 gets width 0, which the grid treats as a hidden value column, so the load has one
  // hidden column among ten.
  for (int c = 1; c <= 10; ++c) g.addColumn("列" + std::to_string(c), c == 2 ? 0 : 90);
  // One picture index is added outside the timed loop and reused for every row's tenth column.
  const int picture = gImageList.addImage(QImage(20, 20, QImage::Format_ARGB32_Premultiplied));
  for (auto _ : state) {
    g.clearRows();
    for (int r = 0; r < 5000; ++r) {
      const int row = g.addRow();
      for (int c = 1; c <= 9; ++c) g.setCellText(row, c, "单元格文字 " + std::to_string(r));
      g.setCellPicture(row, 10, picture);
    }
    g.redraw();
    QApplication::processEvents();
  }
  w->destroy();
}
BENCHMARK(BM_FillGrid5000)->Unit(benchmark::kMillisecond);

void BM_FillIconList5000(benchmark::State& state) {
  app();
  Window* w = Window::load("KitSampleWindow");
  w->pages("选择夹EX1").selectPage(2);
  IconList& l = w->iconList("聊天_列表");
  l.addElement(ElementLayout::picture({10, 10, 40, 40}));
  l.addElement(ElementLayout::text({60, 10, 180, 20}, 255));
  l.addElement(ElementLayout::text({60, 30, 200, 20}, 0x606060));
  l.addElement(ElementLayout::picture({195, 20, 90, 20}, 0x808080));
  // Three value holders bring the layout to seven elements, so element 7 below is the last one.
  for (int i = 0; i < 3; ++i) l.addElement(ElementLayout::value());
  const int picture = gImageList.addImage(QImage(40, 40, QImage::Format_ARGB32_Premultiplied));
  for (auto _ : state) {
    l.clearItems();
    for (int r = 0; r < 5000; ++r) {
      const int item = l.addItem();
      l.setElementPicture(item, 1, picture);
      l.setElementText(item, 2, "昵称" + std::to_string(r));
      l.setElementText(item, 3, "最后一条消息的文字");
      l.setElementText(item, 4, "12-05 14:03");
      l.setElementText(item, 7, "https://home.example/" + std::to_string(r));
    }
    l.redraw();
    QApplication::processEvents();
  }
  w->destroy();
}
BENCHMARK(BM_FillIconList5000)->Unit(benchmark::kMillisecond);

// Builds a side-by-side gradient so the encoder gets varied data; quality 90 is passed for either
// format.
std::string encoded(const char* format, int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) image.setPixel(x, y, qRgba(x, y, (x * y) & 0xFF, 255));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 90);
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

// The argument is the side length, and the bytes are encoded once before timing, so only decoding
// is measured.
void BM_DecodePng(benchmark::State& state) {
  const std::string bytes = encoded("PNG", static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(decodePicture(bytes));
}
BENCHMARK(BM_DecodePng)->Arg(40)->Arg(120)->Arg(640);

void BM_DecodeJpeg(benchmark::State& state) {
  const std::string bytes = encoded("JPG", static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(decodePicture(bytes));
}
BENCHMARK(BM_DecodeJpeg)->Arg(40)->Arg(120)->Arg(640);

}  // namespace
