#pragma once
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/timers.h"
#include "gui/window_definition.h"

class QMovie;
class QTabWidget;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QAbstractButton;

namespace gui {

class Window;
class BrowserEngine;
enum class BrowserFailure;

// Colours are Windows RGB values: 0x00BBGGRR (255 is red, 0xFF0000 blue).
using Rgb = std::uint32_t;

// Kind codes of the kit's control list (the login window's Tab cycle looks for 103).
enum KindCode {
  kKindOther = 0,
  kKindTitleBar = 100,
  kKindLabel = 101,
  kKindPicture = 102,
  kKindEditBox = 103,
  kKindButton = 104,
  kKindSuperButton = 105,
  kKindFrame = 106,
  kKindCheckBox = 107,
  kKindRadioButton = 108,
  kKindComboBox = 109,
  kKindToolbar = 110,
  kKindPages = 111,
  kKindGroupBox = 112,
  kKindGrid = 113,
  kKindIconList = 114,
};

// Windows virtual-key code of a Qt key (Tab 9, Enter 13, Esc 27, letters as upper case ...).
int virtualKeyOf(int qtKey);

// One control of a loaded window, addressed by its name. Every setter and getter runs on the
// GUI thread only (a call from a worker is reported and does nothing).
//
// What Qt can call into a control (event filters, signal connections) hangs on the control's
// link object, which goes first when the control goes: no widget event reaches a freed control,
// whether the widgets go before or after it.
class Control {
 public:
  Control(Window& window, const ControlDef& def, int kindCode);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& name() const { return name_; }
  const std::string& kind() const { return kind_; }
  int kindCode() const { return kindCode_; }
  Window& window() const { return window_; }
  QWidget* widget() const { return widget_; }
  // Where child controls of the given page go (frames, group boxes, page frames).
  virtual QWidget* childHost(int page);

  int left() const;
  int top() const;
  int width() const;
  int height() const;
  void move(int x, int y);
  void setRect(int x, int y, int w, int h);
  bool visible() const;  // the control's own flag, whether or not its window is shown
  void setVisible(bool on);
  bool enabled() const;
  void setEnabled(bool on);
  void focus();
  bool hasFocus() const;

  // Caption of labels, buttons and check boxes; text of edit and combo boxes.
  virtual std::string text() const;
  virtual void setText(const std::string& gbk);
  virtual void setTextColor(Rgb rgb);
  virtual void setBackColor(Rgb rgb);
  virtual void setFont(const std::string& family, int pointSize, bool bold = false);

  // The control's look as a picture (window capture).
  QImage grab() const;

  std::function<void()> onClick;
  std::function<void(int x, int y)> onHover;        // mouse entered; screen position
  std::function<void(bool gained)> onFocus;

  // Called by the kit; public so that tests can drive controls as the user would.
  void fireClick();
  void fireHover(int x, int y);
  void fireFocus(bool gained);

 protected:
  bool onUi(const char* where) const;
  void setWidget(QWidget* w);
  // Context of every connection and parent of every event filter the control makes.
  QObject* link() const { return link_.get(); }
  QString storedText_;

 private:
  Window& window_;
  std::string name_;
  std::string kind_;
  int kindCode_;
  std::unique_ptr<QObject> link_;
  QPointer<QWidget> widget_;
};

// LabelEx, the transparent label.
class Label : public Control {
 public:
  Label(Window& w, const ControlDef& def, QWidget* parent);
  std::string text() const override;
  void setText(const std::string& gbk) override;

 private:
  std::optional<std::string> given_;  // the text as last set, line breaks as given
};

// PictureEx and the plain picture box: a still picture or an animated GIF.
class Picture : public Control {
 public:
  Picture(Window& w, const ControlDef& def, QWidget* parent);
  ~Picture() override;
  void setPictureBytes(const std::string& bytes);  // PNG, JPEG, GIF; bad bytes: no picture
  void setPictureIndex(int imageListIndex);
  void setPictureImage(const QImage& image);
  void setPictureResource(const QString& path);    // ":/pictures/..."
  void clearPicture();
  const std::string& pictureBytes() const { return bytes_; }
  QImage image() const;
  bool hasPicture() const;

 private:
  void showImage(const QImage& image);
  std::string bytes_;
  std::unique_ptr<QMovie> movie_;
};

// SuperbuttonEx and ButtonEx: a caption, optionally a picture.
class Button : public Control {
 public:
  Button(Window& w, const ControlDef& def, int kindCode, QWidget* parent);
  std::string text() const override;
  void setText(const std::string& gbk) override;
  void setPictureBytes(const std::string& bytes);
  void setPictureResource(const QString& path);
  const std::string& pictureBytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// EditboxEx and the plain edit box: one line, several lines or a password.
class EditBox : public Control {
 public:
  EditBox(Window& w, const ControlDef& def, QWidget* parent);
  std::string text() const override;
  void setText(const std::string& gbk) override;
  void appendText(const std::string& gbk);
  bool multiLine() const { return plain_ != nullptr; }

  std::function<void()> onTextChanged;
  std::function<void(int virtualKey)> onKeyDown;
  void fireKeyDown(int vk);

 private:
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* plain_ = nullptr;
  bool settingText_ = false;
};

// ShapeframeEx and the plain shape box: a frame with a line style and colours, holding controls.
class Frame : public Control {
 public:
  Frame(Window& w, const ControlDef& def, QWidget* parent);
  void setLineStyle(int style);  // 0 none, 1 solid, 2 dashed, 3 dotted
  int lineStyle() const;
  void setLineColor(Rgb rgb);
  void setBackColor(Rgb rgb) override;
};

// MinutesboxEx: a group box with a caption.
class GroupBox : public Control {
 public:
  GroupBox(Window& w, const ControlDef& def, QWidget* parent);
  std::string text() const override;
  void setText(const std::string& gbk) override;
};

// ChoiceboxEx (check box) and RadiobuttonsEx (radio button; radios that share a parent exclude
// each other). onClick fires after a click by the user has changed the state.
class CheckBox : public Control {
 public:
  CheckBox(Window& w, const ControlDef& def, int kindCode, QWidget* parent);
  bool checked() const;
  void setChecked(bool on);
  std::string text() const override;
  void setText(const std::string& gbk) override;
  std::function<void(bool checked)> onChanged;  // any change, also by setChecked

 private:
  QAbstractButton* box_;
};

// ComboboxEx and the plain combo box. Items numbered from 1; 0 means none.
class ComboBox : public Control {
 public:
  ComboBox(Window& w, const ControlDef& def, QWidget* parent);
  void addItem(const std::string& gbk);
  void clearItems();
  int itemCount() const;
  std::string itemText(int item) const;
  int selected() const;
  void select(int item);
  std::string text() const override;
  void setText(const std::string& gbk) override;
  std::function<void(int item)> onSelected;
  std::function<void()> onTextChanged;

 private:
  QComboBox* box_;
};

// ToolbarEx: buttons numbered from 1, one of them can be marked selected.
class Toolbar : public Control {
 public:
  Toolbar(Window& w, const ControlDef& def, QWidget* parent);
  int buttonCount() const;
  std::string buttonText(int button) const;
  void setButtonSelected(int button);  // marks it, unmarks the others; 0 unmarks all
  int selectedButton() const { return selected_; }
  std::function<void(int button)> onButtonClick;
  std::function<void(int button, int x, int y)> onButtonHover;  // screen position
  void fireButtonClick(int button);

 private:
  std::vector<QAbstractButton*> buttons_;
  int selected_ = 0;
};

// SelectthefolderEx: a page frame, pages numbered from 1; its tab headers are shown only when
// the definition says "showTabs".
class Pages : public Control {
 public:
  Pages(Window& w, const ControlDef& def, QWidget* parent);
  QWidget* childHost(int page) override;
  int pageCount() const;
  int currentPage() const;
  void selectPage(int page);
  std::function<void(int page)> onPageChanged;

 private:
  QTabWidget* tabs_;
};

// Progress bar, 0 to 100.
class ProgressBar : public Control {
 public:
  ProgressBar(Window& w, const ControlDef& def, QWidget* parent);
  int position() const;
  void setPosition(int percent);
};

// Date box.
class DateBox : public Control {
 public:
  DateBox(Window& w, const ControlDef& def, QWidget* parent);
  int year() const;
  int month() const;
  int day() const;
  void setDate(int year, int month, int day);
};

// A timer of the window definition: its interval comes from the definition ("interval", ms) and
// starts after the window's created event; 0 stops it.
class Timer : public Control {
 public:
  Timer(Window& w, const ControlDef& def);
  int interval() const;
  void setInterval(int ms);
  std::function<void()> onTick;
  void startFromDefinition();

 private:
  KitTimer timer_;
  int defined_ = 0;
};

// The balloon tip unit: a tip at a screen position.
class BalloonTip : public Control {
 public:
  BalloonTip(Window& w, const ControlDef& def);
  void showTip(const std::string& gbk, int x, int y);
  void hideTip();
  const std::string& lastTip() const { return last_; }

 private:
  std::string last_;
};

// The common file dialog unit. Filters are "description|pattern|description|pattern".
class FileDialog : public Control {
 public:
  FileDialog(Window& w, const ControlDef& def);
  void setFilter(const std::string& gbk) { filter_ = gbk; }
  const std::string& filter() const { return filter_; }
  // Asks for a file to save to, whose name ends in "." + `defaultSuffix` (Dialogs::saveFile): its
  // path as the dialog gave it (the file system's, not GBK); empty when cancelled.
  QString askSaveFile(const std::string& defaultSuffix);

 private:
  std::string filter_;
};

// The web-browser box; its engine comes from the platform services (a fake in tests). The
// program's engine shows the page in a window of its own, in another process, with this box's
// window's title, place and size: the box's window then stays hidden. The user's close of that
// window is a close of the box's window (its may-close event decides).
class BrowserBox : public Control {
 public:
  BrowserBox(Window& w, const ControlDef& def, QWidget* parent);
  ~BrowserBox() override;
  std::string address() const;
  void setAddress(const std::string& gbk);

  // The engine stopped without being asked to (its program could not start or ended). Without a
  // handler the box's window is destroyed.
  std::function<void(BrowserFailure)> onFailed;
  // The engine's own window shows.
  std::function<void()> onShown;
  // Esc was pressed in the engine's own window.
  std::function<void()> onEscape;

 private:
  std::unique_ptr<BrowserEngine> engine_;
  bool placed_ = false;
};

// A unit without a look of its own (automation objects of the definitions).
class Component : public Control {
 public:
  Component(Window& w, const ControlDef& def);
};

QColor colorOf(Rgb rgb);

}  // namespace gui
