#include "gui/platform.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <cstdlib>
#include <utility>

#include "gui/gbk_text.h"
#include "gui/program_loop.h"
#include "gui/resources_init.h"
#include "gui/sound_player.h"
#include "gui/ui_thread.h"
#include "gui/window.h"
#include "util/files.h"

namespace gui {

bool isWebAddress(const std::string& url) {
  const QUrl u(toQString(url), QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  return u.isValid() && (scheme == u"http" || scheme == u"https") && !u.host().isEmpty();
}

std::string autostartEntryPath() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/autostart/RURU.desktop";
}

std::string autostartEntryText(const std::string& programPath) {
  // Desktop entries are UTF-8. The path is one quoted argument: ", `, $ and \ get a backslash
  // inside the quotes, then the value's own escapes double every backslash (so a literal one is
  // four), a line break becomes \n and a percent sign, which would start a field code, %%.
  QString quoted;
  for (QChar c : toQString(programPath)) {
    if (c == u'"' || c == u'`' || c == u'$') {
      quoted += QStringLiteral("\\\\");
      quoted += c;
    } else if (c == u'\\') {
      quoted += QStringLiteral("\\\\\\\\");
    } else if (c == u'\n') {
      quoted += QStringLiteral("\\n");
    } else if (c == u'\r') {
      quoted += QStringLiteral("\\r");
    } else if (c == u'%') {
      quoted += QStringLiteral("%%");
    } else {
      quoted += c;
    }
  }
  const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=RURU\nExec=\"") + quoted +
                       QStringLiteral("\"\nX-GNOME-Autostart-enabled=true\n");
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

QString soundResourcePath(const std::string& name) {
  ensureResources();
  const QString path = QStringLiteral(":/sounds/") + QString::fromStdString(name);
  return QFile::exists(path) ? path : QString();
}

QString qtFileFilter(const std::string& gbkFilter) {
  const QStringList parts = toQString(gbkFilter).split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
  return filters.join(QStringLiteral(";;"));
}

namespace {

QWidget* ownerWidget(Window* owner) { return owner ? owner->widget() : nullptr; }

// Qt's own save dialog, the same on every desktop, opened in the documents folder. Qt gives its
// default suffix only to a name without a dot; a name such as "客户.2024" gets it here. Either way
// the question whether to replace a file is asked of the name with the suffix, the name written.
class SaveDialog : public QFileDialog {
 public:
  SaveDialog(QWidget* parent, const QString& filter, const QString& suffix) : QFileDialog(parent), suffix_(suffix) {
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setOption(QFileDialog::DontUseNativeDialog);
    setNameFilter(filter);
    setDefaultSuffix(suffix);
    const QString documents = toQString(documentsFolder());
    setDirectory(QFileInfo(documents).isDir() ? documents : QDir::homePath());
    // Qt sizes the list's columns by English samples, which cut Chinese sizes, types and dates
    // ("2025/1… 14:05"): those columns fit what they list, the name takes the room left.
    if (auto* list = findChild<QTreeView*>(QStringLiteral("treeView"))) {
      QHeaderView* header = list->header();
      header->setStretchLastSection(false);
      header->setSectionResizeMode(0, QHeaderView::Stretch);
      for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
  }
  QString chosen() const { return chosen_.isEmpty() ? selectedFiles().value(0) : chosen_; }

  void accept() override {
    const QStringList files = selectedFiles();
    if (suffix_.isEmpty() || files.size() != 1 || QFileInfo(files[0]).isDir() ||
        files[0].endsWith(u'.' + suffix_, Qt::CaseInsensitive)) {
      QFileDialog::accept();
      return;
    }
    const QFileInfo named(files[0] + u'.' + suffix_);
    if (named.isDir()) return;
    const QString question =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?").arg(named.fileName());
    if (named.exists() && QMessageBox::warning(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                               QMessageBox::No) != QMessageBox::Yes)
      return;
    chosen_ = named.filePath();
    QDialog::accept();
  }

 private:
  QString suffix_;
  QString chosen_;
};

// A window manager draws a box's title beside its icon and buttons, and cuts a title that has no
// room there (openbox showed "···" for 提示 over a short message): the box is made wide enough for
// its title in bold, with room for the icon and three buttons.
constexpr int kTitleBarButtonsRoom = 140;

void leaveRoomForTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  QFont bold = box.font();
  bold.setBold(true);
  const int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kTitleBarButtonsRoom;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

// Once the program is ending no box opens: it would hold the end until someone answered it.
class QtDialogs : public Dialogs {
 public:
  void information(Window* owner, const std::string& title, const std::string& text) override {
    if (programEnding()) return;
    QMessageBox box(QMessageBox::Information, toQString(title), toQStringLines(text), QMessageBox::Ok,
                    ownerWidget(owner));
    leaveRoomForTitle(box);
    box.exec();
  }
  int question(Window* owner, const std::string& title, const std::string& text) override {
    if (programEnding()) return 2;
    QMessageBox box(QMessageBox::Question, toQString(title), toQString(text), QMessageBox::Yes | QMessageBox::No,
                    ownerWidget(owner));
    leaveRoomForTitle(box);
    return box.exec() == QMessageBox::Yes ? 1 : 2;
  }
  int timedBox(Window* owner, const std::string& title, const std::string& text,
               const std::vector<std::string>& buttons, int defaultButton, int timeoutMs) override {
    if (programEnding()) return 0;
    QMessageBox box(QMessageBox::Question, toQString(title),
                    toQStringLines(text), QMessageBox::NoButton,
                    ownerWidget(owner));
    leaveRoomForTitle(box);
    std::vector<QPushButton*> made;
    for (const std::string& b : buttons) made.push_back(box.addButton(toQString(b), QMessageBox::AcceptRole));
    if (defaultButton >= 1 && defaultButton <= static_cast<int>(made.size()))
      box.setDefaultButton(made[static_cast<size_t>(defaultButton - 1)]);
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &box, [&] {
      timedOut = true;
      box.done(0);
    });
    if (timeoutMs > 0) timer.start(timeoutMs);
    box.exec();
    if (timedOut) return 0;
    for (size_t i = 0; i < made.size(); ++i)
      if (box.clickedButton() == made[i]) return static_cast<int>(i) + 1;
    return 0;
  }
  QString saveFile(Window* owner, const std::string& filter, const std::string& defaultSuffix) override {
    if (programEnding()) return {};
    SaveDialog dialog(ownerWidget(owner), qtFileFilter(filter), toQString(defaultSuffix));
    return dialog.exec() == QDialog::Accepted ? dialog.chosen() : QString();
  }
  int popupMenu(const std::vector<std::string>& items, QPoint at) override {
    if (programEnding()) return 0;
    QMenu menu;
    std::vector<QAction*> actions;
    for (const std::string& item : items) {
      if (item == "-")
        menu.addSeparator();
      else
        actions.push_back(menu.addAction(toQString(item)));
    }
    QAction* chosen = menu.exec(at);
    for (size_t i = 0; i < actions.size(); ++i)
      if (actions[i] == chosen) return static_cast<int>(i) + 1;
    return 0;
  }
};

class QtTray : public TrayIcon {
 public:
  bool install(const QIcon& icon, const std::string& tip) override {
    if (!checkUiThread("TrayIcon::install")) return false;
    if (!icon_) {
      icon_ = std::make_unique<QSystemTrayIcon>();
      QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(), [this](QSystemTrayIcon::ActivationReason r) {
        balloonClicked_ = false;  // the press was on the icon (see below)
        if (r == QSystemTrayIcon::Trigger) callHandler("a tray handler", onActivated, Activation::LeftClick);
        if (r == QSystemTrayIcon::DoubleClick) callHandler("a tray handler", onActivated, Activation::DoubleClick);
        if (r == QSystemTrayIcon::Context) callHandler("a tray handler", onActivated, Activation::RightClick);
      });
      // Qt takes any press on the icon while a balloon shows for a click on the balloon too, and
      // says so just before the icon's own activation, from the same press. A balloon click counts
      // only when no activation of the icon follows it.
      QObject::connect(icon_.get(), &QSystemTrayIcon::messageClicked, icon_.get(), [this] {
        balloonClicked_ = true;
        QMetaObject::invokeMethod(icon_.get(), [this] {
          if (std::exchange(balloonClicked_, false))
            callHandler("a tray handler", onActivated, Activation::BalloonClick);
        }, Qt::QueuedConnection);
      });
    }
    icon_->setIcon(icon);
    icon_->setToolTip(toQString(tip));
    icon_->show();
    return QSystemTrayIcon::isSystemTrayAvailable();
  }
  void remove() override {
    if (checkUiThread("TrayIcon::remove")) icon_.reset();
  }
  bool installed() const override { return icon_ != nullptr; }
  QSystemTrayIcon* qtIcon() const { return icon_.get(); }
  bool showBalloon(const std::string& title, const std::string& text) override {
    if (!checkUiThread("TrayIcon::showBalloon") || !icon_) return false;
    icon_->showMessage(toQString(title), toQString(text), QSystemTrayIcon::Information);
    return true;
  }

 private:
  std::unique_ptr<QSystemTrayIcon> icon_;
  bool balloonClicked_ = false;  // a balloon click waiting to be told apart from a press on the icon
};

class QtUrls : public UrlOpener {
 public:
  bool open(const std::string& url) override {
    if (!isWebAddress(url)) return false;
    return QDesktopServices::openUrl(QUrl(toQString(url), QUrl::StrictMode));
  }
};

class QtClipboard : public ClipboardService {
 public:
  void setText(const std::string& gbk) override {
    if (checkUiThread("Clipboard::setText"))
      QGuiApplication::clipboard()->setText(toQStringLines(gbk));
  }
  std::string text() const override {
    return checkUiThread("Clipboard::text") ? toGbk(QGuiApplication::clipboard()->text()) : std::string();
  }
  void setImage(const QImage& image) override {
    if (checkUiThread("Clipboard::setImage")) QGuiApplication::clipboard()->setImage(image);
  }
  QImage image() const override {
    return checkUiThread("Clipboard::image") ? QGuiApplication::clipboard()->image() : QImage();
  }
};

class XdgAutostart : public Autostart {
 public:
  bool enable(const std::string& programPath) override {
    const QString path = QString::fromLocal8Bit(autostartEntryPath().c_str());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const std::string text = autostartEntryText(programPath);
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
  }
  bool disable() override {
    const QString path = QString::fromLocal8Bit(autostartEntryPath().c_str());
    return !QFile::exists(path) || QFile::remove(path);
  }
  bool enabled() const override { return QFile::exists(QString::fromLocal8Bit(autostartEntryPath().c_str())); }
};

PlatformServices& current() {
  static PlatformServices services = [] {
    PlatformServices s;
    s.dialogs = makeQtDialogs().release();
    s.tray = makeSystemTrayIcon().release();
    s.sound = makeProcessSoundPlayer().release();
    s.urls = new QtUrls;
    s.clipboard = new QtClipboard;
    s.autostart = new XdgAutostart;
    s.browsers = helperBrowserFactory();
    return s;
  }();
  return services;
}

}  // namespace

std::unique_ptr<TrayIcon> makeSystemTrayIcon() { return std::make_unique<QtTray>(); }

std::unique_ptr<Dialogs> makeQtDialogs() { return std::make_unique<QtDialogs>(); }

QSystemTrayIcon* systemTrayIconOf(TrayIcon* tray) {
  auto* qt = dynamic_cast<QtTray*>(tray);
  return qt ? qt->qtIcon() : nullptr;
}

PlatformServices& platform() { return current(); }

PlatformServices setPlatform(PlatformServices services) {
  PlatformServices old = current();
  current() = std::move(services);
  return old;
}

}  // namespace gui
