#pragma once
#include <QImage>
#include <string>
#include <vector>

#include "gui/controls.h"

namespace gui {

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
