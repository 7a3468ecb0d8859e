#include "support/shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

bool saveShot(QWidget* widget, std::string_view name) { return widget && saveShot(widget->grab().toImage(), name); }

bool saveShot(const QImage& picture, std::string_view name) {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots");
  QDir().mkpath(folder);
  const QString file = folder + u'/' + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
                       QStringLiteral(".png");
  return picture.save(file);
}
