// Writes one PNG per window definition, filled with sample data, so that what a seller sees can
// be looked at: gui_shots [output folder] (default: ./shots). Runs on the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <cstdio>

#include "gui/fake_platform.h"
#include "gui/kit.h"

using namespace gui;

namespace {

int samplePicture() {
  static int index = 0;
  if (!index) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x4A, 0x90, 0xE2));
    index = gImageList.addImage(image);
  }
  return index;
}

// Lists get a few rows so that their layout shows; an empty layout gets a plain one.
void fillSamples(Window& w) {
  for (Control* c : w.controls()) {
    if (auto* g = dynamic_cast<Grid*>(c)) {
      if (g->columnCount() == 0)
        for (int i = 1; i <= 4; ++i) g->addColumn("列" + std::to_string(i), i == 4 ? 0 : 100);
      for (int r = 0; r < 6; ++r) {
        const int row = g->addRow();
        for (int col = 1; col <= g->columnCount(); ++col) {
          g->setCellText(row, col, "示例 " + std::to_string(row) + "-" + std::to_string(col));
          g->setCellPicture(row, col, samplePicture());
        }
      }
      g->redraw();
    } else if (auto* l = dynamic_cast<IconList*>(c)) {
      if (l->elementCount() == 0) {
        l->addElement(ElementLayout::picture({8, 8, 40, 40}));
        l->addElement(ElementLayout::text({56, 8, 200, 20}, 255));
        l->addElement(ElementLayout::text({56, 30, 260, 20}, 0x606060));
      }
      for (int i = 0; i < 6; ++i) {
        const int item = l->addItem();
        for (int e = 1; e <= l->elementCount(); ++e) {
          if (l->element(e).kind == 1) l->setElementPicture(item, e, samplePicture());
          l->setElementText(item, e, "示例文字 " + std::to_string(item));
        }
      }
      l->redraw();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
  QDir().mkpath(out);
  ScopedFakePlatform fakes;  // no real browser, tray or dialogs while taking pictures
  int failures = 0;
  for (const std::string& id : windowDefinitionIds()) {
    LoadOptions options;
    options.runClassSetup = false;
    options.visible = true;
    Window* w = Window::load(id, options);
    if (!w) {
      std::fprintf(stderr, "cannot load %s\n", id.c_str());
      ++failures;
      continue;
    }
    fillSamples(*w);
    QApplication::processEvents();
    const QString file = out + u'/' + QString::fromStdString(id) + QStringLiteral(".png");
    if (!w->widget()->grab().toImage().save(file)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      ++failures;
    }
    w->destroy();
  }
  destroyAllWindows();
  return failures == 0 ? 0 : 1;
}
