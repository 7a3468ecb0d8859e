#pragma once
#include <QProxyStyle>

namespace gui {

// The style the kit's windows are drawn with: the style the application would use, which sees one
// palette object per distinct set of colours.
//
// Qt's styles keep the pictures of buttons, combo boxes, frames and arrows in Qt's picture cache
// under keys that name the palette object they were drawn with, and that cache never lets go of a
// key it was given. Below a window or control the kit colours, Qt gives every widget a palette
// object of its own, so each opening of such a window would add its keys for good. Drawn with the
// shared object of the same colours instead, a window opened again finds the pictures of the last
// opening, and looks exactly the same.
class KitStyle : public QProxyStyle {
 public:
  KitStyle();  // over the style the application would pick

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
};

// Makes a KitStyle the application's style, unless it already is one. The application object must
// exist.
void useKitStyle();

}  // namespace gui
