#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop_windows.h"
#include "gui/platform.h"
#include "gui/window.h"
#include "shell/main_panel.h"
#include "support/sandbox.h"
#include "support/shots.h"

// The export's save dialog of the real program on the X display, whatever locale the seller's
// session gives it: Qt's file list shows a file's size and date in Chinese. The program's dialog
// is compared with the same dialog made here, its file's two cells given the expected texts.
namespace {

namespace fs = std::filesystem;

// A file in the documents folder, where the dialog opens, with a fixed size and time.
constexpr const char* kFileName = u8"上月客户.xlsx";
constexpr int kFileBytes = 16;
const QDateTime kFileTime(QDate(2025, 11, 23), QTime(14, 5));
constexpr const char* kChineseSize = u8"16 字节";
constexpr const char* kChineseTime = u8"2025/11/23 14:05";

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The dialog's list with its sizes and dates as Qt shows them in a locale.
class ShownIn : public QIdentityProxyModel {
 public:
  explicit ShownIn(QLocale locale) : locale_(std::move(locale)) {}
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || (index.column() != 1 && index.column() != 3))
      return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    if (index.column() == 3) return locale_.toString(info.lastModified(), QLocale::ShortFormat);
    return info.isDir() ? QString() : locale_.formattedDataSize(info.size());
  }

 private:
  QLocale locale_;
};

// The size and date cells of the file's row, in the dialog's coordinates, and whether both are wide
// enough for its text.
struct FileCells {
  QRect size, time;
  bool whole = false;
};

class ProgramSaveDialog : public RealProgramOnTheDisplay {
 protected:
  void SetUp() override {
    RealProgramOnTheDisplay::SetUp();
    if (setUpStopped()) return;
    saveValidLogin();
    file = fs::path(settingsFilePath()).parent_path().parent_path() / kFileName;
    std::ofstream(file, std::ios::binary) << std::string(kFileBytes, 'x');
    const timeval times[2] = {{kFileTime.toSecsSinceEpoch(), 0}, {kFileTime.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(utimes(file.c_str(), times), 0);
    findPlaces();
  }
  void TearDown() override {
    if (!IsSkipped()) {
      endProgram();
      std::error_code ignored;
      fs::remove(file, ignored);
    }
    RealProgramOnTheDisplay::TearDown();
  }

  void endProgram() {
    if (program <= 0) return;
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    program = -1;
  }

  // Where the seller clicks: the panel's 应用 button and its 历史客户 button, the customers
  // window's 生成表格 button; measured on the same windows made here.
  void findPlaces() {
    gui::LoadOptions bare;
    bare.runClassSetup = false;
    const auto centreOf = [](gui::Window& window, QWidget* widget) {
      return widget->mapTo(window.widget(), widget->rect().center());
    };
    const auto button = [](gui::Control& bar, const char* text) {
      for (auto* b : bar.widget()->findChildren<QAbstractButton*>())
        if (b->text() == QString::fromUtf8(text)) return static_cast<QWidget*>(b);
      return static_cast<QWidget*>(nullptr);
    };
    gui::Window* panel = gui::Window::load(kMainPanelId, bare);
    ASSERT_NE(panel, nullptr);
    panelSize = panel->widget()->size();
    panel->pages("选择夹EX1").selectPage(5);
    gui::waitProcessingEvents(100);
    QWidget* apps = button(panel->toolbar("工具条_底部"), u8"应用");
    ASSERT_NE(apps, nullptr);
    appsButton = centreOf(*panel, apps);
    customersButton = centreOf(*panel, panel->control("主菜单_历史客户").widget());
    panel->destroy();
    gui::Window* customers = gui::Window::load("CustomersWindow", bare);
    ASSERT_NE(customers, nullptr);
    customersSize = customers->widget()->size();
    gui::waitProcessingEvents(100);
    QWidget* exportButton = button(customers->toolbar("工具条_存储"), u8"生成表格");
    ASSERT_NE(exportButton, nullptr);
    spreadsheetButton = centreOf(*customers, exportButton);
    customers->destroy();
  }

  unsigned long waitForWindow(QSize size) {
    unsigned long id = 0;
    waitUntil([&] { return (id = shownWindowOf(program, size)) != 0; }, 30000);
    return id;
  }

  // The program's shown window with this title, once one shows; 0 after a while.
  unsigned long waitForTitle(const char* title) {
    unsigned long found = 0;
    waitUntil([&] {
      for (unsigned long id : visibleWindowsOf(program))
        if (runProgram({"xdotool", "getwindowname", std::to_string(id)}) == std::string(title) + "\n") found = id;
      return found != 0;
    }, 15000);
    return found;
  }

  // The program's own save dialog made here at this size, its sizes and dates shown as in `locale`:
  // its picture, and the file's cells.
  QImage dialogShowing(const QLocale& locale, QSize dialogSize, FileCells& cells) {
    std::unique_ptr<gui::Dialogs> dialogs = gui::makeQtDialogs();
    QImage picture;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QPointer<QFileDialog> dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      watch.stop();
      auto* texts = new ShownIn(locale);
      texts->setParent(dialog);
      dialog->setProxyModel(texts);
      dialog->resize(dialogSize);
      auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
      QModelIndex row;
      waitUntil([&] {
        const QModelIndex root = list->rootIndex();
        for (int r = 0; r < texts->rowCount(root); ++r)
          if (texts->index(r, 0, root).data().toString() == QString::fromUtf8(kFileName)) row = texts->index(r, 0, root);
        return row.isValid();
      }, 5000);
      gui::waitProcessingEvents(300);
      if (row.isValid()) {
        const auto cell = [&](int column) {
          const QRect r = list->visualRect(row.siblingAtColumn(column));
          return QRect(list->viewport()->mapTo(dialog, r.topLeft()), r.size());
        };
        const auto whole = [&](int column) {
          const QModelIndex at = row.siblingAtColumn(column);
          return list->visualRect(at).width() >= list->sizeHintForIndex(at).width();
        };
        cells = {cell(1), cell(3), whole(1) && whole(3)};
        picture = dialog->grab().toImage();
      }
      dialog->reject();
    });
    watch.start(20);
    dialogs->saveFile(nullptr, "*.xlsx|*.xlsx", "xlsx");
    return picture;
  }

  pid_t program = -1;
  fs::path file;
  QSize panelSize, customersSize;
  QPoint appsButton, customersButton, spreadsheetButton;
};

TEST_F(ProgramSaveDialog, ListsSizesAndDatesInChineseWhateverTheLocale) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;  // an empty value unsets
    const char* qtLocaleBefore;  // what Qt showed the sizes and dates in before
  } cases[] = {
      {"LANG=C", {{"LANG", "C"}}, "C"},
      // Also what an English desktop sets: a language list for messages.
      {"LC_ALL=en_US.UTF-8", {{"LC_ALL", "en_US.UTF-8"}, {"LANGUAGE", "en_US:en"}}, "en_US"},
  };
  const fs::path log = fs::path(sandboxHome()) / "save-dialog-program.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> environment;
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES"})
      environment.emplace_back(name, "");
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    program = startProgramWith(DESKWICK_PROGRAM, log.string(), environment, false);
    ASSERT_GT(program, 0);

    // The seller's way to the export: 应用, 历史客户, then 生成表格 in the customers window.
    const unsigned long panel = waitForWindow(panelSize);
    ASSERT_NE(panel, 0u) << readAll(log);
    clickInWindow(panel, appsButton);
    gui::waitProcessingEvents(300);
    clickInWindow(panel, customersButton);
    const unsigned long customers = waitForWindow(customersSize);
    ASSERT_NE(customers, 0u) << readAll(log);
    gui::waitProcessingEvents(500);
    clickInWindow(customers, spreadsheetButton);
    const unsigned long saveDialog = waitForTitle(u8"另存为");
    ASSERT_NE(saveDialog, 0u) << readAll(log);
    // The pointer off the list (a row under it is drawn lit), and the list filled in.
    clickInWindow(saveDialog, QPoint(2, 2));
    gui::waitProcessingEvents(1000);
    const QImage shown = grab(saveDialog);
    EXPECT_TRUE(saveShot(shown, std::string("desktop-SaveDialog-") + c.name));
    endProgram();

    FileCells cells, cellsBefore;
    const QLocale chineseLocale(QLocale::Chinese, QLocale::China), before(QString::fromLatin1(c.qtLocaleBefore));
    ASSERT_EQ(chineseLocale.formattedDataSize(kFileBytes).toStdString(), kChineseSize);
    ASSERT_EQ(chineseLocale.toString(kFileTime, QLocale::ShortFormat).toStdString(), kChineseTime);
    const QImage chinese = dialogShowing(chineseLocale, shown.size(), cells);
    const QImage english = dialogShowing(before, shown.size(), cellsBefore);
    ASSERT_FALSE(chinese.isNull());
    ASSERT_FALSE(english.isNull());
    EXPECT_TRUE(cells.whole) << "the dialog cuts the file's size or date";
    // The comparison tells the texts apart.
    ASSERT_FALSE(sameLook(chinese.copy(cells.size), english.copy(cells.size)));
    ASSERT_FALSE(sameLook(chinese.copy(cells.time), english.copy(cells.time)));

    EXPECT_TRUE(sameLook(shown.copy(cells.size), chinese.copy(cells.size)))
        << "the size is not shown as " << kChineseSize << "; as in " << c.qtLocaleBefore << ": "
        << sameLook(shown.copy(cellsBefore.size), english.copy(cellsBefore.size));
    EXPECT_TRUE(sameLook(shown.copy(cells.time), chinese.copy(cells.time)))
        << "the date is not shown as " << kChineseTime << "; as in " << c.qtLocaleBefore << ": "
        << sameLook(shown.copy(cellsBefore.time), english.copy(cellsBefore.time));
  }
}

}  // namespace
