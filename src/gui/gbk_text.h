#pragma once
#include <QString>
#include <string>
#include <string_view>

// The one place where the program's GBK texts become Qt strings and back. Every text that
// crosses the control kit goes through these two.
namespace gui {
QString toQString(std::string_view gbk);
std::string toGbk(const QString& text);
}  // namespace gui
