#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "gui/gbk_text.h"
#include "gui/kit.h"
#include "gui/program_loop.h"
#include "list_test_helpers.h"
#include "marketplace/open_api.h"
#include "tool_fixture_helpers.h"
#include "tools/customers_window.h"
#include "tools/grid_export.h"
#include "tools/list_windows.h"
#include "support/full_disk.h"
#include "support/shots.h"
#include "util/encoding.h"
#include "util/files.h"

namespace {

struct Customer {
  const char* nickname;
  const char* username;
  const char* mobile;
};

// Customers of each trade type (UTF-8, as the marketplace sends them).
const std::vector<Customer>& customersOf(const std::string& type) {
  static const std::vector<Customer> demand = {{u8"abc", u8"张三", "13800000001"},
                                               {u8"ab", u8"李四", "02363218899"},
                                               {u8"abc", u8"张三", "13800000001"},
                                               {u8"", u8"无名", "13900000000"},
                                               {u8"x", u8"王五", ""}};
  static const std::vector<Customer> service = {{u8"服务客户", u8"赵六", "13700000002"}};
  static const std::vector<Customer> hire = {{u8"x", u8"王五", ""}, {u8"雇佣客户", u8"钱七", "13600000003"}};
  return type == "1" ? demand : type == "2" ? service : hire;
}

std::string customerReply(const FormFields& f) {
  const auto& list = customersOf(formValue(f, "taskType"));
  std::string items;
  for (const Customer& c : list) {
    if (!items.empty()) items += ",";
    items += std::string(u8R"({"nickname":")") + c.nickname + u8R"(","username":")" + c.username +
             u8R"(","mobile":")" + c.mobile + "\"}";
  }
  return u8R"({"totalPage":"2","total":")" + std::to_string(list.size()) + u8R"(","customerInfos":[)" + items + "]}";
}

class CustomersWindowTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    resetListWindowsGlobals();
    fake->routerMethod(std::string(openapi::kGetCustomerInfos), customerReply);
  }
  gui::Window* open() {
    gui::Window* w = gui::Window::load(kCustomersWindowId);
    if (w && !waitDone(*w, 1)) return nullptr;
    return w;
  }
  bool waitDone(gui::Window& w, std::size_t calls) {
    return waitUntil([&] {
      return routerCalls(*fake, openapi::kGetCustomerInfos).size() >= calls && !w.picture("图片框_载入进度").visible();
    });
  }
  std::vector<std::string> column(gui::Window& w, int c) {
    std::vector<std::string> cells;
    gui::Grid& g = w.grid("客户_表格");
    for (int r = 1; r <= g.rowCount(); ++r) cells.push_back(g.cellText(r, c));
    return cells;
  }
  using Texts = std::vector<std::string>;
};

TEST_F(CustomersWindowTest, LoadsAPageWithRepeatedCustomersMerged) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  const FormFields call = routerCalls(*fake, openapi::kGetCustomerInfos).back();
  EXPECT_EQ(formNames(call), (Texts{"appKey", "accessToken", "method", "v", "format", "locale", "timestamp", "sign",
                                    "openid", "taskType", "pageSize", "currentPage"}));
  EXPECT_EQ(formValue(call, "taskType"), "1");
  EXPECT_EQ(formValue(call, "pageSize"), "50");
  EXPECT_EQ(formValue(call, "currentPage"), "1");
  // Numbers keep the reply positions; "ab" is another customer than "abc", the empty nickname counts once.
  EXPECT_EQ(column(*w, 1), (Texts{"1", "2", "4", "5"}));
  EXPECT_EQ(column(*w, 2), (Texts{"abc", "ab", "", "x"}));
  EXPECT_EQ(column(*w, 3), (Texts{"张三", "李四", "无名", "王五"}));
  EXPECT_EQ(w->label("标签_共几页").text(), "1/2页");
  EXPECT_EQ(w->label("标签_客户总数").text(), "5");
  EXPECT_EQ(w->combo("组合框_搜索条件").selected(), 1);
  EXPECT_EQ(w->toolbar("工具条_交易类型").selectedButton(), 1);

  // The second page numbers on from the page size; a trade type change keeps the page.
  w->control("图片框_下一页").fireClick();
  ASSERT_TRUE(waitDone(*w, 2));
  EXPECT_EQ(column(*w, 1).front(), "51");
  w->toolbar("工具条_交易类型").fireButtonClick(3);
  ASSERT_TRUE(waitDone(*w, 3));
  const FormFields third = routerCalls(*fake, openapi::kGetCustomerInfos).back();
  EXPECT_EQ(formValue(third, "taskType"), "3");
  EXPECT_EQ(formValue(third, "currentPage"), "2");
  EXPECT_EQ(w->label("标签_共几页").text(), "2/2页");
  w->control("图片框_下一页").fireClick();  // last page: nothing
  w->label("标签_客户刷新").fireClick();
  ASSERT_TRUE(waitDone(*w, 4));
  EXPECT_EQ(routerCalls(*fake, openapi::kGetCustomerInfos).size(), 4u);
}

TEST_F(CustomersWindowTest, SearchInTheGridHighlightsMatchingRows) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  gui::Grid& g = w->grid("客户_表格");
  // Selection 2 (雇主昵称) looks in column 3, which holds the usernames.
  w->combo("组合框_搜索条件").select(2);
  w->edit("编辑框_搜索条件").setText("四");
  w->button("按钮_搜索").fireClick();
  EXPECT_EQ(g.selectedRows(), (std::vector<int>{2}));
  // Selection 1 looks at the phone numbers; an empty text marks every row with a number.
  g.clearSelection();
  w->combo("组合框_搜索条件").select(1);
  w->edit("编辑框_搜索条件").setText("");
  w->button("按钮_搜索").fireClick();
  EXPECT_EQ(g.selectedRows(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(routerCalls(*fake, openapi::kGetCustomerInfos).size(), 1u);
}

TEST_F(CustomersWindowTest, SearchOnTheMarketplaceReadsEveryCustomerOfTheCheckedTypes) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  fake->clearRequests();
  w->checkBox("单选框EX2").setChecked(true);
  w->checkBox("选择框_雇佣").setChecked(true);
  w->combo("组合框_搜索条件").select(3);
  w->edit("编辑框_搜索条件").setText("");
  w->button("按钮_搜索").fireClick();
  ASSERT_TRUE(waitDone(*w, 4));
  const auto calls = routerCalls(*fake, openapi::kGetCustomerInfos);
  ASSERT_EQ(calls.size(), 4u);
  const Texts expected[] = {{"1", "10"}, {"1", "5"}, {"3", "10"}, {"3", "2"}};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(formValue(calls[i], "taskType"), expected[i][0]) << i;
    EXPECT_EQ(formValue(calls[i], "pageSize"), expected[i][1]) << i;
    EXPECT_EQ(formValue(calls[i], "currentPage"), "1") << i;
  }
  // An empty search text keeps every customer with a nickname; x, found under both types, once.
  EXPECT_EQ(column(*w, 2), (Texts{"abc", "ab", "x", "雇佣客户"}));
  EXPECT_EQ(column(*w, 1), (Texts{"1", "2", "3", "4"}));
  EXPECT_EQ(w->label("标签_共几页").text(), "1/2页");

  w->edit("编辑框_搜索条件").setText("雇佣");
  w->button("按钮_搜索").fireClick();
  ASSERT_TRUE(waitDone(*w, 8));
  EXPECT_EQ(column(*w, 2), (Texts{"雇佣客户"}));

  // No trade type checked: the grid empties and nothing is asked.
  for (const char* box : {"选择框_需求", "选择框_服务", "选择框_雇佣"}) w->checkBox(box).setChecked(false);
  w->button("按钮_搜索").fireClick();
  ASSERT_TRUE(waitUntil([&] { return w->grid("客户_表格").rowCount() == 0 && !w->picture("图片框_载入进度").visible(); }));
  EXPECT_EQ(routerCalls(*fake, openapi::kGetCustomerInfos).size(), 8u);
}

TEST_F(CustomersWindowTest, ExportsTheGridToASpreadsheetAndAText) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  const std::string folder = dataFolder();
  ensureDirectory(folder);

  // Cancelled: no file, no message. The dialog is asked to give the name its suffix.
  w->toolbar("工具条_存储").fireButtonClick(1);
  EXPECT_EQ(platform->dialogs.calls.back().kind, "saveFile");
  EXPECT_EQ(platform->dialogs.calls.back().filter, "*.xlsx|*.xlsx");
  EXPECT_EQ(platform->dialogs.calls.back().text, "xlsx");

  platform->dialogs.savePaths.push_back(gui::toQString(folder + "/客户.xlsx"));
  w->toolbar("工具条_存储").fireButtonClick(1);
  EXPECT_EQ(platform->dialogs.calls.back().text, "导出成功!");
  const std::string bytes = readWholeFile(folder + "/客户.xlsx");
  const auto sheet = readXlsxSheet(bytes);
  ASSERT_TRUE(sheet.has_value());
  const std::map<std::string, std::string> expected = {
      {"A1", u8"序号"}, {"B1", u8"客户帐号"}, {"C1", u8"客户昵称"}, {"D1", u8"手机号"},
      {"A2", "1"},      {"B2", "abc"},        {"C2", u8"张三"},     {"D2", "13800000001"},
      {"A3", "2"},      {"B3", "ab"},         {"C3", u8"李四"},     {"D3", "02363218899"},
      {"A4", "4"},      {"B4", ""},           {"C4", u8"无名"},     {"D4", "13900000000"},
      {"A5", "5"},      {"B5", "x"},          {"C5", u8"王五"},     {"D5", ""}};
  for (const auto& [address, text] : expected) {
    // Empty cells may be left out of the sheet.
    const auto it = sheet->cells.find(address);
    EXPECT_EQ(it == sheet->cells.end() ? std::string() : it->second, text) << address;
  }
  EXPECT_EQ(sheet->cells.size() <= expected.size(), true);
  // Every written cell carries the text format, so 02363218899 stays text.
  EXPECT_NE(sheet->stylesXml.find("<xf numFmtId=\"49\""), std::string::npos) << sheet->stylesXml;
  ASSERT_TRUE(sheet->styles.count("D3"));
  EXPECT_EQ(sheet->styles.at("D3"), sheet->styles.at("A1"));
  EXPECT_GT(sheet->styles.at("D3"), 0);

  platform->dialogs.savePaths.push_back(gui::toQString(folder + "/客户.txt"));
  w->toolbar("工具条_存储").fireButtonClick(2);
  EXPECT_EQ(platform->dialogs.calls.back().filter, "*.TXT|*.TXT");
  EXPECT_EQ(platform->dialogs.calls.back().text, "txt");
  EXPECT_EQ(readWholeFile(folder + "/客户.txt"),
            "1----abc----张三----13800000001----\r\n2----ab----李四----02363218899----\r\n"
            "4--------无名----13900000000----\r\n5----x----王五--------\r\n");

  // An empty grid: the header row alone, and an empty text file.
  for (const char* box : {"选择框_需求"}) w->checkBox(box).setChecked(false);
  w->checkBox("单选框EX2").setChecked(true);
  w->button("按钮_搜索").fireClick();
  ASSERT_TRUE(waitUntil([&] { return w->grid("客户_表格").rowCount() == 0 && !w->picture("图片框_载入进度").visible(); }));
  platform->dialogs.savePaths.push_back(gui::toQString(folder + "/空.XLSX"));
  w->toolbar("工具条_存储").fireButtonClick(1);
  const auto empty = readXlsxSheet(readWholeFile(folder + "/空.XLSX"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->cells.size(), 4u);
  platform->dialogs.savePaths.push_back(gui::toQString(folder + "/空.txt"));
  w->toolbar("工具条_存储").fireButtonClick(2);
  bool found = false;
  EXPECT_EQ(readWholeFile(folder + "/空.txt", &found), "");
  EXPECT_TRUE(found);
}

// Line breaks in what the marketplace sends stay inside their record: the text export has one line
// per row, each break (CR LF, LF or CR) written as a blank.
TEST_F(CustomersWindowTest, TheTextExportKeepsOneRecordPerLine) {
  fake->routerMethod(std::string(openapi::kGetCustomerInfos), [](const FormFields&) {
    return std::string(
        u8R"({"totalPage":"1","total":"3","customerInfos":[)"
        u8R"({"nickname":"ab\r\ncd","username":"张\n三","mobile":"138\r"},)"
        u8R"({"nickname":"x\r\r\ny","username":"李四\n\n","mobile":"139"},)"
        u8R"({"nickname":"z","username":"王五","mobile":"137"}]})");
  });
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->grid("客户_表格").rowCount(), 3);
  ASSERT_EQ(w->grid("客户_表格").cellText(1, 2), "ab\r\ncd");
  const std::string folder = dataFolder();
  ensureDirectory(folder);
  platform->dialogs.savePaths.push_back(gui::toQString(folder + "/客户.txt"));
  w->toolbar("工具条_存储").fireButtonClick(2);
  const std::string text = readWholeFile(folder + "/客户.txt");
  EXPECT_EQ(text,
            "1----ab cd----张 三----138 ----\r\n2----x  y----李四  ----139----\r\n3----z----王五----137----\r\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 3);
}

TEST_F(CustomersWindowTest, AFailedExportIsReportedAsSuch) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  const std::string folder = dataFolder();
  ensureDirectory(folder);
  writeWholeFile(folder + "/a-file", "x");
  ensureDirectory(folder + "/a-folder.txt");
  ensureDirectory(folder + "/a-folder.xlsx");
  // A folder that is not there, a "folder" that is a file, a name that is a folder.
  const std::string unwritable[] = {folder + "/no/such/folder/a", folder + "/a-file/a", folder + "/a-folder"};
  for (const std::string& path : unwritable) {
    for (const auto& [button, suffix] : {std::pair{1, ".xlsx"}, std::pair{2, ".txt"}}) {
      platform->dialogs.savePaths.push_back(gui::toQString(path + suffix));
      const std::size_t boxes = platform->dialogs.calls.size();
      w->toolbar("工具条_存储").fireButtonClick(button);
      ASSERT_EQ(platform->dialogs.calls.size(), boxes + 2) << path << suffix;  // the dialog and the box
      EXPECT_EQ(platform->dialogs.calls.back().kind, "information") << path << suffix;
      EXPECT_EQ(platform->dialogs.calls.back().text, "导出失败!") << path << suffix;
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(gbkToUtf8(folder + "/a-folder.txt")));
  // A text export that worked says nothing.
  platform->dialogs.savePaths.push_back(gui::toQString(folder + "/ok.txt"));
  w->toolbar("工具条_存储").fireButtonClick(2);
  EXPECT_EQ(platform->dialogs.calls.back().kind, "saveFile");
  EXPECT_TRUE(fileExists(folder + "/ok.txt"));
}

TEST_F(CustomersWindowTest, FileNamesOutsideGbkAreKept) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  ensureDirectory(dataFolder());
  const std::string folder = gbkToUtf8(dataFolder());  // the file system's own spelling
  for (const auto& [button, name] : {std::pair{1, u8"客户 한글.xlsx"}, std::pair{2, u8"客户 한글 😀.txt"}}) {
    const std::string path = folder + "/" + name;
    platform->dialogs.savePaths.push_back(QString::fromUtf8(path));
    w->toolbar("工具条_存储").fireButtonClick(button);
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << name;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(platform->dialogs.calls.back().kind, "saveFile");  // the text export said nothing
  std::ifstream text(std::filesystem::path(folder + u8"/客户 한글 😀.txt"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")), "1----abc----张三----13800000001----");
}

// The names in a folder (UTF-8).
std::vector<std::string> namesIn(const std::string& utf8Folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(utf8Folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// An export over a file on a full disk fails as such and leaves the old file whole, with nothing
// beside it.
TEST_F(CustomersWindowTest, AnExportOnAFullDiskLeavesTheOldFileWhole) {
  // Enough customers that the new export needs more room than the old file held.
  fake->routerMethod(std::string(openapi::kGetCustomerInfos), [](const FormFields&) {
    std::string items;
    for (int i = 0; i < 400; ++i)
      items += (i ? "," : "") + std::string(u8R"({"nickname":"客户)") + std::to_string(i) +
               u8R"(","username":"张三","mobile":"138)" + std::to_string(10000000 + i * 7919) + "\"}";
    return u8R"({"totalPage":"1","total":"400","customerInfos":[)" + items + "]}";
  });
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->grid("客户_表格").rowCount(), 400);
  const std::string folder = dataFolder() + "/导出";
  ensureDirectory(folder);
  const std::pair<int, std::string> exports[] = {{1, "/客户.xlsx"}, {2, "/客户.txt"}};
  // The seller's earlier exports.
  ASSERT_TRUE(writeXlsxFile(gui::toQString(folder + "/客户.xlsx"), {{"旧表"}}));
  ASSERT_TRUE(writeWholeFile(folder + "/客户.txt", "旧的\r\n"));
  std::map<int, std::string> old;
  for (const auto& [button, name] : exports) old[button] = readWholeFile(folder + name);
  const std::vector<std::string> before = namesIn(gbkToUtf8(folder));
  {
    const FullDisk full(gbkToUtf8(folder));
    for (const auto& [button, name] : exports) {
      SCOPED_TRACE(name);
      platform->dialogs.savePaths.push_back(gui::toQString(folder + name));
      w->toolbar("工具条_存储").fireButtonClick(button);
      EXPECT_EQ(platform->dialogs.calls.back().text, "导出失败!");
      EXPECT_TRUE(readWholeFile(folder + name) == old[button]) << "the old file was changed";
    }
    std::vector<std::string> left = namesIn(gbkToUtf8(folder));
    left.erase(std::remove(left.begin(), left.end(), "filler"), left.end());
    EXPECT_EQ(left, before);
  }
  // With room again the export replaces the old file.
  platform->dialogs.savePaths.push_back(gui::toQString(folder + "/客户.txt"));
  w->toolbar("工具条_存储").fireButtonClick(2);
  EXPECT_EQ(readWholeFile(folder + "/客户.txt").rfind("1----客户0----张三----13810000000----\r\n", 0), 0u);
}

// The seller's save dialog (the program's own, not the fake): it opens in the documents folder, and
// a name typed without the export's suffix gets it before the dialog asks whether to replace a file
// of that name, so that the file asked about is the file written.
TEST_F(CustomersWindowTest, TheSaveDialogAsksAboutTheNameWithItsSuffix) {
  gui::useChineseForQt();  // the dialog and its question as the program shows them
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  const std::unique_ptr<gui::Dialogs> dialogs = gui::makeQtDialogs();
  gui::platform().dialogs = dialogs.get();
  const std::string documents = gbkToUtf8(documentsFolder());
  std::filesystem::create_directories(documents);
  struct Case {
    int button;
    const char* typed;     // into the dialog's name box
    const char* written;   // the file the export writes
    bool exists;           // a file of the seller's is there
    bool replace;          // the answer to the question whether to replace it
  } cases[] = {
      {1, u8"客户", u8"客户.xlsx", true, false},
      {1, u8"客户.2024", u8"客户.2024.xlsx", true, false},
      {2, u8"客户", u8"客户.txt", true, false},
      {1, u8"客户", u8"客户.xlsx", true, true},
      {2, u8"新客户", u8"新客户.txt", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " -> " + c.written);
    const std::string written = documents + "/" + c.written;
    std::filesystem::remove(written);
    if (c.exists) std::ofstream(written, std::ios::binary) << "the seller's own";
    QString openedIn, question, told;
    bool typed = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        if (typed) {  // back in the dialog after a "no": the seller cancels
          dialog->reject();
          return;
        }
        typed = true;
        openedIn = dialog->directory().absolutePath();
        EXPECT_TRUE(saveShot(dialog, "tools-SaveDialog-export"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // A name only where the dialog opened in the documents folder; elsewhere the whole path.
        name->setText(openedIn == QString::fromStdString(documents) ? QString::fromUtf8(c.typed)
                                                                     : QString::fromStdString(documents + "/" + c.typed));
        // Clicked from the event loop: the question it may open waits there, and this timer goes on.
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        for (QAbstractButton* b : buttons->buttons()) {
          if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
            QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
        }
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (qobject_cast<QFileDialog*>(box->parentWidget())) {
          question = box->text();
          box->button(c.replace ? QMessageBox::Yes : QMessageBox::No)->click();
        } else {
          told = box->text();
          box->accept();
        }
      }
    });
    driver.start(10);
    w->toolbar("工具条_存储").fireButtonClick(c.button);
    driver.stop();

    EXPECT_EQ(openedIn.toStdString(), documents);
    EXPECT_EQ(question.contains(QString::fromUtf8(c.written)), c.exists) << question.toStdString();
    const std::string bytes = readWholeFile(utf8ToGbk(written));
    const bool replaced = !c.exists || c.replace;
    EXPECT_EQ(bytes == "the seller's own", !replaced);
    if (c.button == 1) {
      EXPECT_EQ(readXlsxSheet(bytes).has_value(), replaced);
      EXPECT_EQ(told.toStdString(), replaced ? u8"导出成功!" : "");
    }
    // Nothing is written under the name as typed.
    EXPECT_FALSE(std::filesystem::exists(documents + "/" + c.typed));
  }
  gui::platform().dialogs = &platform->dialogs;
}

}  // namespace
