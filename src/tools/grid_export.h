#pragma once
#include <QString>
#include <string>
#include <vector>

namespace gui {
class FileDialog;
class Grid;
}  // namespace gui

// Saves a window's grid to a file the user picks in the window's save dialog (the caller sets the
// dialog's filter first). Both run on the GUI thread.

// A spreadsheet (.xlsx): row 1 the header names, then one row per grid row; as many columns as
// there are header names, every cell written as text (format "@"), so phone and order numbers keep
// their leading zeros. The dialog gives a name without ".xlsx" that suffix before it asks about
// replacing a file of that name. Ends with "导出成功!" or, when the file could not be written,
// "导出失败!" (an old file of that name then stays as it was). Cancelling the dialog does nothing.
// The file keeps the name the dialog gave, characters outside GBK included.
void exportGridToXls(gui::FileDialog& dialog, gui::Grid& grid, const std::vector<std::string>& headerNames);

// A GBK text file: per row every grid column's text followed by the separator, then CR LF; a line
// break inside a cell (CR LF, CR or LF) is written as a blank, so there is one line per row. The
// dialog adds ".txt" as it adds ".xlsx" above. Cancelling the dialog does nothing; a file that could
// not be written ends with "导出失败!", one that was written shows no message.
void exportGridToTxt(gui::FileDialog& dialog, gui::Grid& grid, const std::string& separator);

// The text exportGridToTxt writes for a grid.
std::string gridText(gui::Grid& grid, const std::string& separator);

// Writes the cells (GBK texts) as a one-sheet .xlsx at `path`, replacing an old file there only once
// the new one is complete; false when it failed.
bool writeXlsxFile(const QString& path, const std::vector<std::vector<std::string>>& rows);

inline constexpr const char* kXlsxFilter = "*.xlsx|*.xlsx";
inline constexpr const char* kTxtFilter = "*.TXT|*.TXT";
