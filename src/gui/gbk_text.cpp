/*
 * Converts between the program's GBK byte strings and QString, taking a Latin-1 shortcut for pure
 * ASCII and otherwise going through UTF-8.
 */
#include "gui/gbk_text.h"

#include "util/encoding.h"

namespace gui {

QString toQString(std::string_view gbk) {
  if (gbk.empty()) return {};
  bool ascii = true;
  for (char c : gbk) {
    // A NUL byte also forces the full gbkToUtf8 path.
    if (static_cast<unsigned char>(c) >= 0x80 || c == 0) {
      ascii = false;
      break;
    }
  }
  if (ascii) return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
  const std::string utf8 = gbkToUtf8(gbk);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toGbk(const QString& text) {
  if (text.isEmpty()) return {};
  const QByteArray utf8 = text.toUtf8();
  return utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QString toQStringLines(std::string_view gbk) {
  return toQString(gbk).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace gui
