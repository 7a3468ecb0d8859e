/*
 * Builds the reminder settings window. On creation the grid and the category list get their
 * columns, the built-in categories and the watch list are loaded, and the boxes are read from the
 * settings file. Clicking a category appends a grid row, and clicking a row's mark removes that
 * row. Confirm saves the grid as the watch list and writes the INI keys. It then updates
 * gReminderSettings from the window, adds the autostart entry when that box is ticked, and
 * restarts the task monitor clock. Finally it reports success or lists each file that was not
 * written.
 */
#include "shell/reminder_settings_window.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "gui/drawn_pictures.h"
#include "gui/grid.h"
#include "gui/icon_list.h"
#include "gui/image_list.h"
#include "gui/platform.h"
#include "gui/gbk_text.h"
#include "gui/window.h"
#include "marketplace/hosts.h"
#include "shell/maker_link.h"
#include "shell/sounds.h"
#include "shell/task_reminder_window.h"
#include "shell/toast.h"
#include "util/encoding.h"
#include "util/ini.h"
#include "util/text.h"

namespace {

constexpr const char* kSection = "插件配置";
constexpr const char* kCategoryList = "需求_分类列表";
constexpr const char* kWatchList = "计划_列表";
constexpr const char* kSoundBox = "组合框_音效选择";
constexpr const char* kSoundOnBox = "选择框EX_是否音效";
constexpr const char* kFilterBox = "选择框EX_过滤选标";
constexpr const char* kAutostartBox = "选择框EX_是否开机";

// The watch list's delete mark: a red disc with a white cross, 24 x 24, added to the image list once.
int deleteIconIndex() {
  // The static's initializer runs once, so the picture is added to the image list a single time
  // even when the window is opened again.
  static const int index = [] {
    QImage image = transparentPicture(24, 24);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0x3C, 0x31));
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
    p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
    // The painter is ended before the image is encoded, so all drawing is finished in the image.
    p.end();
    return gImageList.add(pngBytes(image));
  }();
  return index;
}

// The decorative picture beside the confirm button: a bell over a task card.
QImage bellPicture() {
  QImage image = transparentPicture(168, 144);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xE8, 0xF1, 0xFC));
  p.drawRoundedRect(QRectF(14, 40, 120, 84), 8, 8);
  p.setBrush(QColor(0xC7, 0xDB, 0xF6));
  // Three text bars on the card, each 14 px shorter than the one before: 70, 56 and 42 px wide.
  for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(28, 62 + i * 18, 70 - i * 14, 8), 4, 4);
  QPainterPath bell;
  bell.moveTo(112, 30);
  bell.cubicTo(92, 30, 92, 58, 90, 74);
  bell.lineTo(134, 74);
  bell.cubicTo(132, 58, 132, 30, 112, 30);
  p.setBrush(QColor(0xF5, 0xA6, 0x23));
  p.drawPath(bell);
  p.drawEllipse(QPointF(112, 80), 6, 6);
  p.drawEllipse(QPointF(112, 27), 4, 4);
  return image;
}

// Column 1 shows the name, the zero-width column 2 keeps the address for saving, and column 3
// holds the delete mark.
void addWatchRow(gui::Grid& grid, const TaskCategory& c) {
  const int row = grid.addRow();
  grid.setCellText(row, 1, c.name);
  grid.setCellText(row, 2, c.url);
  grid.setCellPicture(row, 3, deleteIconIndex());
}

void fillCategoryList(gui::IconList& list) {
  list.clearItems();
  // Clearing first means each call replaces the items rather than adding to them.
  for (const TaskCategory& c : parseCategoryTable(categoryTableText())) {
    const int item = list.addItem();
    list.setElementText(item, 1, c.name);
    list.setElementText(item, 2, c.url);
  }
  list.redraw();
}

// One line of the message of a confirm that could not store everything.
std::string unsavedFileLine(const std::string& path, const FileFault& fault) {
  // A fault with no problem counts as a failed write; the autostart line passes an empty fault.
  // Any other problem, such as a file that could not be read, gives the text saying the file was
  // not overwritten.
  if (fault.problem == FileProblem::writeFailed || fault.problem == FileProblem::none)
    return path + "：无法写入（" + fileFaultText({FileProblem::writeFailed, fault.error}) + "）";
  return path + "：无法读取（" + fileFaultText(fault) + "），为免丢失其中的内容，没有覆盖它";
}

void confirm(gui::Window& w) {
  std::vector<std::string> unsaved;
  FileFault fault;
  // The watch list is saved first; a failure is noted, and the INI write still follows.
  if (!loadOrSaveWatchList(w, true, false, &fault)) unsaved.push_back(unsavedFileLine(watchListPath(), fault));

  const std::string path = reminderSettingsPath();
  const bool soundOn = w.checkBox(kSoundOnBox).checked();
  const bool filterBids = w.checkBox(kFilterBox).checked();
  const std::string soundName = w.combo(kSoundBox).text();
  // Reset so that the INI write's fault is not mixed with the watch list's.
  fault = {};
  if (!writeIniValues(path, kSection,
                      {{"是否音效", soundOn ? "1" : "0"}, {"过滤选标", filterBids ? "1" : "0"}, {"音效路径", soundName}},
                      &fault))
    unsaved.push_back(unsavedFileLine(path, fault));
  // The running program takes the seller's choices as they are in the window, saved or not.
  const std::string logName = readIniValue(path, kSection, "日志名称");
  // Done whether or not the INI write succeeded; only the log name comes from the file, as the
  // file now reads.
  gReminderSettings.update([&](ReminderSettings& s) {
    s.filterBids = filterBids;
    s.soundOn = soundOn;
    s.logName = logName;
    s.soundName = soundName;
  });

  // Only a ticked box writes the autostart entry; an unticked one removes nothing.
  if (w.checkBox(kAutostartBox).checked())
    if (gui::Autostart* autostart = gui::platform().autostart)
      if (!autostart->enable(gui::toGbk(QCoreApplication::applicationFilePath())))
        unsaved.push_back(unsavedFileLine(utf8ToGbk(gui::autostartEntryPath()), {}));
  // Runs on every confirm, also when some file was not written.
  restartTaskMonitorClock();
  if (unsaved.empty()) {
    showToast("配置成功");
    return;
  }
  std::string message = "配置没有全部保存：\r\n";
  for (const std::string& line : unsaved) message += line + "\r\n";
  message += "\r\n你的选择仍留在本窗口中，并在本次运行中有效；解决上述问题后请再点“确认保存”。";
  // Without a dialogs service the failure goes unreported.
  if (gui::Dialogs* dialogs = gui::platform().dialogs) dialogs->information(&w, "提示", message);
}

void setUpReminderSettingsWindow(gui::Window& w) {
  w.onCreated = [&w] {
    gui::Grid& grid = w.grid(kWatchList);
    // The columns are set up before loadOrSaveWatchList adds rows to them below.
    grid.clearColumns();
    grid.addColumn("待监控分类", 145);
    grid.addColumn("", 0);
    grid.addColumn("", 24, gui::GridColumnOptions::pictures(24, 24));
    grid.redraw();
    gui::IconList& categories = w.iconList(kCategoryList);
    categories.clearElements();
    categories.addElement(gui::ElementLayout::text({5, 5, 85, 24}));
    categories.addElement(gui::ElementLayout::value());
    categories.redraw();
    deleteIconIndex();
    fillCategoryList(categories);

    gui::ComboBox& sound = w.combo(kSoundBox);
    // Five fixed sound names; the saved name is put into the box's text after they are added.
    for (const char* name : {"声音1", "声音2", "声音3", "声音4", "声音5"}) sound.addItem(name);

    // Fills the grid from the watch list file and also sets watchedUrls from it.
    loadOrSaveWatchList(w, false, true);

    const std::string path = reminderSettingsPath();
    w.checkBox(kSoundOnBox).setChecked(readIniValue(path, kSection, "是否音效") == "1");
    w.checkBox(kFilterBox).setChecked(readIniValue(path, kSection, "过滤选标") == "1");
    sound.setText(readIniValue(path, kSection, "音效路径"));
    // The autostart box starts unticked every time: it asks for the entry, it does not show it.
    w.checkBox(kAutostartBox).setChecked(false);
    w.fileDialog("通用对话框1").setFilter("*.wav|*.wav");
    w.picture("图片框EX1").setPictureImage(bellPicture());
  };

  w.iconList(kCategoryList).onElementClick = [&w](int item, int) {
    // Item 0 adds nothing; any other item is appended, even when the grid already holds that
    // category.
    if (item == 0) return;
    gui::IconList& list = w.iconList(kCategoryList);
    gui::Grid& grid = w.grid(kWatchList);
    addWatchRow(grid, {list.elementText(item, 1), list.elementText(item, 2)});
    grid.redraw();
  };
  w.grid(kWatchList).onCellClick = [&w](int row, int column) {
    // Only the grid row is removed; the file and watchedUrls change at the next confirm.
    if (row != 0 && column == 3) w.grid(kWatchList).deleteRow(row);
  };
  // Plays the sound named in the box, whether it has been saved or not.
  w.button("按钮_设置").onClick = [&w] { playNamedSound(w.combo(kSoundBox).text()); };
  w.button("按钮_确认").onClick = [&w] { confirm(w); };
  attachMakerLink(w.label("标签EX4"), "maker-site-url");
  attachMakerLink(w.label("标签EX5"), "maker-help-url");
}

}  // namespace

// The fields are swapped: the table's first field is the address and the second is the name.
std::vector<TaskCategory> parseCategoryTable(std::string_view text) {
  std::vector<TaskCategory> categories;
  for (const std::string& line : splitText(text, "\r\n")) {
    std::vector<std::string> fields = splitText(line, "|");
    if (fields.size() == 2) categories.push_back({std::move(fields[1]), std::move(fields[0])});
  }
  return categories;
}

std::string categoryTableText() {
  QFile file(QStringLiteral(":/data/task_categories.txt"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  const MarketplaceHosts hosts = marketplaceHosts();
  // The {{task}} and {{mainsite}} placeholders are replaced by the configured marketplace hosts.
  return replaceMany(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), -1, 1, true,
                     {{"{{task}}", hosts.taskHost}, {"{{mainsite}}", hosts.mainSiteHost}});
}

bool loadOrSaveWatchList(gui::Window& window, bool save, bool fillList, FileFault* fault) {
  gui::Grid& grid = window.grid(kWatchList);
  if (save) {
    std::vector<TaskCategory> rows;
    // Grid rows start at 1; row 0 is left out, as it is in the click handlers.
    for (int row = 1; row <= grid.rowCount(); ++row) rows.push_back({grid.cellText(row, 1), grid.cellText(row, 2)});
    return saveWatchList(rows, fault);
  }
  // Loading never fails: a missing file gives no categories and empties watchedUrls. The rows are
  // appended to whatever the grid already holds.
  const std::vector<TaskCategory> watched = readWatchList();
  std::vector<std::string> urls;
  for (const TaskCategory& c : watched) {
    if (fillList) addWatchRow(grid, c);
    urls.push_back(c.url);
  }
  if (fillList) grid.redraw();
  gReminderSettings.update([&](ReminderSettings& s) { s.watchedUrls = std::move(urls); });
  return true;
}

gui::Window* openReminderSettingsWindow(gui::Window* owner) {
  // An open window is reused and brought to the front; owner is then ignored.
  if (gui::Window* open = gui::findWindowById(kReminderSettingsWindowId)) {
    open->show();
    open->activate();
    return open;
  }
  return gui::Window::load(kReminderSettingsWindowId, gui::LoadOptions::ownedBy(owner));
}

void registerReminderSettingsWindow() {
  // setUpReminderSettingsWindow then sets up each window loaded with this id.
  gui::registerWindowClass(kReminderSettingsWindowId, setUpReminderSettingsWindow);
}
