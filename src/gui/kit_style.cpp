#include "gui/kit_style.h"

#include <QApplication>
#include <QPalette>
#include <QStyleOption>
#include <algorithm>
#include <vector>

namespace gui {
namespace {

// The program's windows all together draw with some two dozen sets of colours; past the bound, the
// set drawn longest ago goes.
constexpr size_t kSharedPalettes = 64;

// The shared palette objects, the one drawn with last first. One list for every KitStyle (a list's
// scroll bar has a style of its own): Qt's picture cache is one for the whole program.
std::vector<QPalette>& sharedPalettes() {
  static std::vector<QPalette> palettes;
  return palettes;
}

// The shared object with the colours of `palette`, in its colour group.
QPalette sharedPalette(const QPalette& palette) {
  std::vector<QPalette>& shared = sharedPalettes();
  // Palettes Qt derives from one another share their colours' storage, so == is quick for them.
  auto it = std::find_if(shared.begin(), shared.end(), [&](const QPalette& p) { return p == palette; });
  if (it == shared.end()) {
    if (shared.size() == kSharedPalettes) shared.pop_back();
    shared.insert(shared.begin(), palette);
  } else {
    std::rotate(shared.begin(), it, it + 1);
  }
  QPalette out = shared.front();
  out.setCurrentColorGroup(palette.currentColorGroup());
  return out;
}

// Runs a drawing call with the option's palette swapped for the shared object of its colours. The
// option is the caller's, made for this drawing; it gets its own palette back afterwards.
template <typename Draw>
void withSharedPalette(const QStyleOption* option, Draw draw) {
  if (!option) {
    draw();
    return;
  }
  auto* o = const_cast<QStyleOption*>(option);
  const QPalette own = o->palette;
  o->palette = sharedPalette(own);
  draw();
  o->palette = own;
}

}  // namespace

KitStyle::KitStyle() = default;

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  withSharedPalette(option, [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
}

void KitStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
  withSharedPalette(option, [&] { QProxyStyle::drawControl(element, option, painter, widget); });
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
  withSharedPalette(option, [&] { QProxyStyle::drawComplexControl(control, option, painter, widget); });
}

void useKitStyle() {
  if (!dynamic_cast<KitStyle*>(QApplication::style())) QApplication::setStyle(new KitStyle);
}

}  // namespace gui
