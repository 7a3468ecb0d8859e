/*
 * Turns window definitions stored as JSON into WindowDef values and lists the definitions compiled
 * into the program's resources. parseWindowDefinition requires an id and a positive size, reads
 * each control, and rejects duplicate control names and unknown parents. Whatever keys it does not
 * know stay in props for the control kinds to read. loadWindowDefinition reads the resource file
 * named after an id and passes it to the parser, and both resource functions call ensureResources
 * before touching the ":/windows" folder.
 */
#include "gui/window_definition.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <set>

#include "gui/gbk_text.h"
#include "gui/resources_init.h"

namespace gui {
namespace {

// An absent rect leaves *out as it was and counts as success. Two numbers give a position with
// zero size, and four give position and size. Anything else fails, including a value that is not
// an array, which reads as empty.
bool readRect(const QJsonValue& v, QRect* out) {
  if (v.isUndefined()) return true;
  const QJsonArray a = v.toArray();
  if (a.size() != 4 && a.size() != 2) return false;
  const int w = a.size() == 4 ? a[2].toInt() : 0;
  const int h = a.size() == 4 ? a[3].toInt() : 0;
  *out = QRect(a[0].toInt(), a[1].toInt(), w, h);
  return true;
}

}  // namespace

std::optional<WindowDef> parseWindowDefinition(const QByteArray& json, QString* error) {
  // Every rejection goes through here, so the caller gets the reason only when it passed an error
  // pointer.
  auto fail = [&](const QString& why) -> std::optional<WindowDef> {
    if (error) *error = why;
    return std::nullopt;
  };
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
  if (doc.isNull() || !doc.isObject()) return fail(QStringLiteral("not a JSON object: ") + parseError.errorString());
  QJsonObject root = doc.object();
  WindowDef def;
  def.id = root.value(u"id").toString().toStdString();
  if (def.id.empty()) return fail(QStringLiteral("no id"));
  def.title = root.value(u"title").toString();
  def.width = root.value(u"width").toInt();
  def.height = root.value(u"height").toInt();
  // A missing or non-numeric width or height reads as 0 and rejects the definition.
  if (def.width <= 0 || def.height <= 0) return fail(QStringLiteral("no size"));
  // x and y stay unset when absent, which leaves the window centred. A value that is present but
  // not a number becomes 0.
  if (root.contains(u"x")) def.x = root.value(u"x").toInt();
  if (root.contains(u"y")) def.y = root.value(u"y").toInt();
  def.visible = root.value(u"visible").toBool(true);
  def.frameless = root.value(u"frameless").toBool(false);
  def.topmost = root.value(u"topmost").toBool(false);
  def.toolWindow = root.value(u"toolWindow").toBool(false);

  std::set<std::string> names;
  // A missing controls array reads as empty and gives a window without controls.
  for (const QJsonValue& cv : root.value(u"controls").toArray()) {
    QJsonObject c = cv.toObject();
    ControlDef control;
    control.name = toGbk(c.value(u"name").toString());
    control.kind = c.value(u"kind").toString().toStdString();
    if (control.name.empty() || control.kind.empty())
      return fail(QStringLiteral("control without name or kind"));
    // Control names must be unique because controls are looked up by name. The same set serves the
    // parent check below.
    if (!names.insert(control.name).second)
      return fail(QStringLiteral("control named twice: ") + c.value(u"name").toString());
    control.parent = toGbk(c.value(u"parent").toString());
    // A control without a page goes on page 1.
    control.page = c.value(u"page").toInt(1);
    if (!readRect(c.value(u"rect"), &control.rect))
      return fail(QStringLiteral("bad rect of ") + c.value(u"name").toString());
    control.caption = c.value(u"caption").toString();
    // Removing the keys read above leaves props with only the kind-specific ones; for example,
    // {name, kind, rect, color} keeps just color.
    for (const char* known : {"name", "kind", "parent", "page", "rect", "caption"}) c.remove(QLatin1String(known));
    control.props = c;
    def.controls.push_back(std::move(control));
  }
  // Parents are checked in a second pass, so a control may name a parent that is defined after it.
  for (const ControlDef& c : def.controls) {
    if (!c.parent.empty() && !names.count(c.parent))
      return fail(QStringLiteral("unknown parent of ") + toQString(c.name));
    // One WindowEx control is enough to make the window frameless, whatever the definition's own
    // frameless value says.
    if (c.kind == "WindowEx") def.frameless = true;
  }
  const QJsonObject menus = root.value(u"menus").toObject();
  for (auto it = menus.begin(); it != menus.end(); ++it) {
    std::vector<std::string> items;
    for (const QJsonValue& item : it.value().toArray()) items.push_back(toGbk(item.toString()));
    def.menus[toGbk(it.key())] = std::move(items);
  }
  for (const char* known : {"id", "title", "width", "height", "x", "y", "visible", "frameless", "topmost",
                            "toolWindow", "controls", "menus"})
    root.remove(QLatin1String(known));
  def.props = root;
  return def;
}

std::optional<WindowDef> loadWindowDefinition(const std::string& id) {
  ensureResources();
  QFile file(QStringLiteral(":/windows/") + QString::fromStdString(id) + QStringLiteral(".json"));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QString error;
  auto def = parseWindowDefinition(file.readAll(), &error);
  if (!def) qWarning("window definition %s: %s", id.c_str(), qPrintable(error));
  // Loading id X must yield a definition whose own id is X. A mismatched file is refused with a
  // warning, and a parse failure has already warned and returns nothing.
  if (def && def->id != id) {
    qWarning("window definition %s names itself %s", id.c_str(), def->id.c_str());
    return std::nullopt;
  }
  return def;
}

std::vector<std::string> windowDefinitionIds() {
  ensureResources();
  std::vector<std::string> ids;
  const QStringList files = QDir(QStringLiteral(":/windows")).entryList({QStringLiteral("*.json")}, QDir::Files);
  // chopped(5) drops the ".json" suffix, so "main.json" gives "main".
  for (const QString& f : files) ids.push_back(f.chopped(5).toStdString());
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace gui
