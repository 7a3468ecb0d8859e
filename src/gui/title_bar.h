#pragma once
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <string>
#include <vector>

#include "gui/controls.h"

class QWidget;

namespace gui {

// Moving a frameless window with the mouse: by its title bar, or by what lies on the bar (a
// caption label, a picture). The window follows once the mouse has moved past the start distance,
// so a press and release in place stays a click.
class WindowDrag {
 public:
  void press(QWidget* grip, QPoint global);  // the left button went down on the grip
  bool move(QPoint global);                  // true while the window is being dragged
  bool release();                            // true when this press dragged the window
 private:
  QPointer<QWidget> window_;
  QPoint start_;
  QPoint offset_;
  bool dragging_ = false;
};

// WindowEx: the skinned title bar of a frameless window, with the window's title and picture and
// numbered buttons from the right edge leftwards (button 1 rightmost). Buttons named "close" and
// "min" close (through the may-close event) and minimise after onButton has run; any other
// name only reports its number.
class TitleBar : public Control {
 public:
  TitleBar(Window& w, const ControlDef& def, QWidget* parent);
  ~TitleBar() override;
  int buttonCount() const { return static_cast<int>(buttons_.size()); }
  const std::string& buttonName(int button) const;
  QRect buttonRect(int button) const;  // in the bar's coordinates
  void setPictureBytes(const std::string& bytes);
  QImage picture() const;
  void refreshTitle();

  std::function<void(int button)> onButton;
  void pressButton(int button);  // as a click on button n

 private:
  std::vector<std::string> buttons_;
};

}  // namespace gui
