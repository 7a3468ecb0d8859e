#pragma once
#include <QString>
#include <string>
#include <string_view>
#include <utility>

// The one place where the program's GBK texts become Qt strings and back. Every text that
// crosses the control kit goes through these two.
namespace gui {
QString toQString(std::string_view gbk);
std::string toGbk(const QString& text);

// A text with the program's CR LF line breaks as the LF alone that Qt widgets expect.
QString toQStringLines(std::string_view gbk);

// A GBK text kept as given and turned into a Qt string once, when it is first shown, so a list of
// thousands of rows converts only what is drawn.
class LazyText {
 public:
  const std::string& gbk() const { return gbk_; }
  bool empty() const { return gbk_.empty(); }
  void set(std::string gbk) {
    gbk_ = std::move(gbk);
    converted_ = false;
  }
  const QString& shown() const {
    if (!converted_) {
      shown_ = toQString(gbk_);
      converted_ = true;
    }
    return shown_;
  }

 private:
  std::string gbk_;
  mutable QString shown_;
  mutable bool converted_ = false;
};
}  // namespace gui
