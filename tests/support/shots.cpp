/*
 * Saves widget grabs and images as PNG files in a shots folder next to the binary's folder.
 * saveInformationBoxShot captures a real Qt message box by polling on a timer while the box runs
 * modally.
 */
#include "support/shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "gui/platform.h"
#include "gui/program_loop.h"

bool saveShot(QWidget* widget, std::string_view name) { return widget && saveShot(widget->grab().toImage(), name); }

bool saveShot(const QImage& picture, std::string_view name) {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots");
  QDir().mkpath(folder);
  // A failure to create the folder is not checked here; it shows up as save returning false.
  const QString file = folder + u'/' + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
                       QStringLiteral(".png");
  return picture.save(file);
}

bool saveInformationBoxShot(std::string_view title, std::string_view text, std::string_view name) {
  gui::useChineseForQt();  // its button as the program shows it
  const std::unique_ptr<gui::Dialogs> dialogs = gui::makeQtDialogs();
  bool saved = false;
  QTimer poll;
  int shownFor = 0;
  // The timer fires inside the modal loop of information(). The fifth tick that finds a modal box
  // saves it and closes it, which lets information() return with saved set.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    // A few turns of the loop after it showed, so that it is laid out and drawn.
    if (++shownFor < 5) return;
    saved = saveShot(box, name);
    box->close();
  });
  poll.start(10);
  dialogs->information(nullptr, std::string(title), std::string(text));
  return saved;
}
