#include "tools/grid_export.h"

#include <xlsxwriter.h>

#include <QFile>
#include <filesystem>
#include <functional>

#include "gui/grid.h"
#include "gui/platform.h"
#include "gui/window.h"
#include "util/encoding.h"
#include "util/files.h"

namespace {

void reportFailure(gui::FileDialog& dialog) {
  gui::platform().dialogs->information(&dialog.window(), "提示", "导出失败!");
}

// Appends a cell's text with each line break in it (CR LF, CR or LF) as one blank, so that every
// record of the text file stays on its own line.
void appendOnOneLine(std::string& text, std::string_view cell) {
  for (std::size_t i = 0; i < cell.size(); ++i) {
    const char c = cell[i];
    if (c == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n') ++i;
    text += (c == '\r' || c == '\n') ? ' ' : c;
  }
}

// The workbook itself, at a path in the file system's spelling.
bool writeWorkbook(const std::string& fsPath, const std::vector<std::vector<std::string>>& rows) {
  lxw_workbook* book = workbook_new(fsPath.c_str());
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* text = workbook_add_format(book);
  format_set_num_format_index(text, 49);  // the built-in text format "@"
  bool ok = sheet != nullptr;
  for (std::size_t r = 0; ok && r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string utf8 = gbkToUtf8(rows[r][c]);
      if (worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), utf8.c_str(), text) !=
          LXW_NO_ERROR) {
        ok = false;
        break;
      }
    }
  }
  // Closing writes the file; it also frees the workbook when something failed before.
  return workbook_close(book) == LXW_NO_ERROR && ok;
}

// Puts a file the seller keeps in place whole: `write` fills a temporary file beside it (by its
// descriptor or its path), which replaces the old file only when complete, so an export that fails
// (a full disk) leaves the old one as it was.
bool replaceFile(const QString& path, const std::function<bool(const ReplacementFile&)>& write) {
  ReplacementFile file(std::filesystem::path(QFile::encodeName(path).toStdString()));
  return file.ready() && write(file) && file.commit();
}

}  // namespace

bool writeXlsxFile(const QString& path, const std::vector<std::vector<std::string>>& rows) {
  return replaceFile(path, [&](const ReplacementFile& file) { return writeWorkbook(file.temporaryPath(), rows); });
}

void exportGridToXls(gui::FileDialog& dialog, gui::Grid& grid, const std::vector<std::string>& headerNames) {
  // The dialog adds the suffix before it asks about replacing a file of that name.
  const QString path = dialog.askSaveFile("xlsx");
  if (path.isEmpty()) return;
  std::vector<std::vector<std::string>> rows;
  rows.push_back(headerNames);
  const int columns = static_cast<int>(headerNames.size());
  for (int r = 1; r <= grid.rowCount(); ++r) {
    std::vector<std::string>& row = rows.emplace_back();
    for (int c = 1; c <= columns; ++c) row.push_back(c <= grid.columnCount() ? grid.cellText(r, c) : std::string());
  }
  if (writeXlsxFile(path, rows))
    gui::platform().dialogs->information(&dialog.window(), "提示", "导出成功!");
  else
    reportFailure(dialog);
}

std::string gridText(gui::Grid& grid, const std::string& separator) {
  std::string text;
  for (int r = 1; r <= grid.rowCount(); ++r) {
    for (int c = 1; c <= grid.columnCount(); ++c) {
      appendOnOneLine(text, grid.cellText(r, c));
      text += separator;
    }
    text += "\r\n";
  }
  return text;
}

void exportGridToTxt(gui::FileDialog& dialog, gui::Grid& grid, const std::string& separator) {
  const QString path = dialog.askSaveFile("txt");
  if (path.isEmpty()) return;
  const std::string text = gridText(grid, separator);
  if (!replaceFile(path, [&](const ReplacementFile& file) { return writeAll(file.fd(), text); })) reportFailure(dialog);
}
