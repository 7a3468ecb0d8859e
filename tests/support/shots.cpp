#include "support/shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

bool saveShot(QWidget* widget, std::string_view name) {
  if (!widget) return false;
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots");
  QDir().mkpath(folder);
  const QString file = folder + u'/' + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
                       QStringLiteral(".png");
  return widget->grab().toImage().save(file);
}
