#include "list_test_helpers.h"

#include <zlib.h>

#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>

#include <cstring>
#include <regex>

#include "gui/grid.h"
#include "gui/icon_list.h"
#include "gui/window.h"
#include "util/encoding.h"

std::vector<FormFields> routerCalls(const FakeMarketplace& fake, std::string_view method) {
  std::vector<FormFields> calls;
  for (const RecordedRequest& r : fake.requestsTo("openapi", "/router")) {
    FormFields fields = parseFormText(r.body);
    if (formValue(fields, "method") == method) calls.push_back(std::move(fields));
  }
  return calls;
}

std::string formValue(const FormFields& fields, std::string_view name) {
  for (const auto& [n, v] : fields)
    if (n == name) return v;
  return {};
}

std::vector<std::string> formNames(const FormFields& fields) {
  std::vector<std::string> names;
  for (const auto& f : fields) names.push_back(f.first);
  return names;
}

std::vector<std::string> clippedCells(gui::Grid& grid) {
  std::vector<std::string> clipped;
  int total = 0;
  for (int c = 1; c <= grid.columnCount(); ++c) {
    const int width = grid.columnWidth(c);
    if (width <= 0) continue;  // a hidden value column
    total += width;
    for (int r = 0; r <= grid.rowCount(); ++r) {
      const QSize needed = grid.textSizeNeeded(r, c);
      const int height = r == 0 ? needed.height() : grid.rowHeight();
      if (needed.width() > width || needed.height() > height)
        clipped.push_back("row " + std::to_string(r) + ", column " + std::to_string(c) + " (" +
                          gbkToUtf8(r == 0 ? grid.columnTitle(c) : grid.cellText(r, c)) + ") needs " +
                          std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + " px, has " +
                          std::to_string(width) + "x" + std::to_string(height));
    }
  }
  // A full page of rows brings the vertical scroll bar, which takes its width from the columns.
  const auto* view = static_cast<QAbstractScrollArea*>(grid.widget());
  const QScrollBar* bar = view->verticalScrollBar();
  const int shown = view->width() - 2 * view->frameWidth() - (bar->isVisible() ? bar->width() : bar->sizeHint().width());
  if (total > shown)
    clipped.push_back("the columns need " + std::to_string(total) + " px, the grid shows " + std::to_string(shown));
  return clipped;
}

std::vector<std::string> clippedElements(gui::IconList& list) {
  std::vector<std::string> clipped;
  const auto* view = static_cast<QAbstractScrollArea*>(list.widget());
  const QScrollBar* bar = view->verticalScrollBar();
  const int shown = view->viewport()->width() - (bar->isVisible() ? 0 : bar->sizeHint().width());
  for (int item = 1; item <= list.itemCount(); ++item) {
    const std::string at = "item " + std::to_string(item) + ", element ";
    std::vector<std::pair<int, QRect>> drawn;  // element, where it draws
    for (int e = 1; e <= list.elementCount(); ++e) {
      const gui::ElementLayout layout = list.element(e);
      const QRect r = layout.rect;
      if (r.isEmpty()) continue;
      if (list.elementPicture(item, e)) drawn.emplace_back(e, r);
      const QSize needed = list.textSizeNeeded(item, e);
      if (needed.isEmpty()) continue;
      const std::string text = gbkToUtf8(list.elementText(item, e));
      // One line is cut at the width only (the list draws it centred in the height, unclipped); the
      // lines of a multi-line text run on below the rectangle.
      if (needed.width() > r.width() || (layout.multiLine && needed.height() > r.height()))
        clipped.push_back(at + std::to_string(e) + " (" + text + ") needs " + std::to_string(needed.width()) + "x" +
                          std::to_string(needed.height()) + " px, has " + std::to_string(r.width()) + "x" +
                          std::to_string(r.height()));
      drawn.emplace_back(e, QRect(r.topLeft(), layout.multiLine ? needed : QSize(needed.width(), r.height())).intersected(r));
    }
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const auto& [e, box] = drawn[i];
      if (box.right() >= shown)
        clipped.push_back(at + std::to_string(e) + " ends at " + std::to_string(box.right() + 1) +
                          " px, the item shows " + std::to_string(shown));
      for (std::size_t j = i + 1; j < drawn.size(); ++j)
        if (box.intersects(drawn[j].second))
          clipped.push_back(at + std::to_string(e) + " overlaps element " + std::to_string(drawn[j].first));
    }
  }
  return clipped;
}

std::vector<std::string> clippedLabels(gui::Window& window, const std::vector<std::string>& names) {
  std::vector<std::string> clipped;
  for (const std::string& name : names) {
    const auto* label = static_cast<const QLabel*>(window.label(name).widget());
    const QRect area = label->contentsRect();
    const QFontMetrics metrics(label->font());
    const QSize needed = label->wordWrap()
                             ? metrics.boundingRect(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label->text()).size()
                             : metrics.size(Qt::TextSingleLine, label->text());
    if (needed.width() > area.width() || needed.height() > area.height())
      clipped.push_back(gbkToUtf8(name) + " (" + label->text().toStdString() + ") needs " +
                        std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + " px, has " +
                        std::to_string(area.width()) + "x" + std::to_string(area.height()));
  }
  return clipped;
}

namespace {

unsigned readLe(const std::string& b, std::size_t at, int bytes) {
  unsigned v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::optional<std::string> inflateRaw(std::string_view data, std::size_t size) {
  std::string out(size, '\0');
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

std::string xmlText(std::string t) {
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t at = 0; (at = t.find(from, at)) != std::string::npos; at += std::strlen(to))
      t.replace(at, std::strlen(from), to);
  return t;
}

}  // namespace

std::optional<std::string> zipEntry(const std::string& zip, const std::string& name) {
  // The end-of-central-directory record, then the central directory's entries.
  const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos || end + 22 > zip.size()) return std::nullopt;
  std::size_t at = readLe(zip, end + 16, 4);
  const unsigned count = readLe(zip, end + 10, 2);
  for (unsigned i = 0; i < count && at + 46 <= zip.size(); ++i) {
    const unsigned method = readLe(zip, at + 10, 2);
    const unsigned packed = readLe(zip, at + 20, 4), size = readLe(zip, at + 24, 4);
    const unsigned nameLen = readLe(zip, at + 28, 2), extraLen = readLe(zip, at + 30, 2),
                   commentLen = readLe(zip, at + 32, 2);
    const unsigned local = readLe(zip, at + 42, 4);
    if (zip.compare(at + 46, nameLen, name) == 0 && name.size() == nameLen) {
      const std::size_t data = local + 30 + readLe(zip, local + 26, 2) + readLe(zip, local + 28, 2);
      const std::string_view bytes = std::string_view(zip).substr(data, packed);
      if (method == 0) return std::string(bytes);
      if (method == 8) return inflateRaw(bytes, size);
      return std::nullopt;
    }
    at += 46 + nameLen + extraLen + commentLen;
  }
  return std::nullopt;
}

std::optional<XlsxSheet> readXlsxSheet(const std::string& zipBytes) {
  const auto sheet = zipEntry(zipBytes, "xl/worksheets/sheet1.xml");
  if (!sheet) return std::nullopt;
  std::vector<std::string> shared;
  if (const auto strings = zipEntry(zipBytes, "xl/sharedStrings.xml")) {
    static const std::regex si(R"(<si>(?:<t[^>]*>([^<]*)</t>|<t/>)</si>)");
    for (auto it = std::sregex_iterator(strings->begin(), strings->end(), si); it != std::sregex_iterator(); ++it)
      shared.push_back(xmlText((*it)[1].str()));
  }
  XlsxSheet result;
  result.stylesXml = zipEntry(zipBytes, "xl/styles.xml").value_or("");
  static const std::regex cell(R"re(<c r="([A-Z]+[0-9]+)"((?: [a-z]+="[^"]*")*)>(?:<v>([^<]*)</v>|<is><t[^>]*>([^<]*)</t></is>)</c>)re");
  static const std::regex style(R"re( s="([0-9]+)")re"), type(R"re( t="([a-z]+)")re");
  for (auto it = std::sregex_iterator(sheet->begin(), sheet->end(), cell); it != std::sregex_iterator(); ++it) {
    const std::string address = (*it)[1].str(), attributes = (*it)[2].str();
    std::smatch m;
    if (std::regex_search(attributes, m, style)) result.styles[address] = std::stoi(m[1].str());
    const bool isShared = std::regex_search(attributes, m, type) && m[1].str() == "s";
    if ((*it)[4].matched)
      result.cells[address] = xmlText((*it)[4].str());
    else if (isShared && std::stoul((*it)[3].str()) < shared.size())
      result.cells[address] = shared[std::stoul((*it)[3].str())];
    else
      result.cells[address] = (*it)[3].str();
  }
  return result;
}
