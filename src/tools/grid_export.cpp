#include "tools/grid_export.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QSaveFile>

#include "gui/grid.h"
#include "gui/platform.h"
#include "gui/window.h"
#include "util/encoding.h"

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

}  // namespace

bool writeXlsxFile(const QString& path, const std::vector<std::vector<std::string>>& rows) {
  lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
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

void exportGridToXls(gui::FileDialog& dialog, gui::Grid& grid, const std::vector<std::string>& headerNames) {
  QString path = dialog.askSaveFile();
  if (path.isEmpty()) return;
  if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) path += QStringLiteral(".xlsx");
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
  const QString path = dialog.askSaveFile();
  if (path.isEmpty()) return;
  const std::string text = gridText(grid, separator);
  // Written whole to a temporary file that then replaces the old one.
  QSaveFile file(path);
  const bool ok = file.open(QIODevice::WriteOnly) &&
                  file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                  file.commit();
  if (!ok) reportFailure(dialog);
}
