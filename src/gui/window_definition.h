#pragma once
#include <QJsonObject>
#include <QRect>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gui {

// One control of a window definition. Names are GBK like every text of the program; captions
// stay Qt strings since they only ever go to widgets.
struct ControlDef {
  std::string name;
  std::string kind;    // "LabelEx", "IconboxEx", "Timer" ... (see kit.h)
  std::string parent;  // name of the frame, group or page frame that holds it; empty: the window
  int page = 1;        // page of the page frame parent, from 1
  QRect rect;
  QString caption;
  QJsonObject props;   // everything else, read by the control kind
};

struct WindowDef {
  std::string id;
  QString title;
  int width = 0;
  int height = 0;
  std::optional<int> x, y;     // absent: centred on the screen
  bool visible = true;         // shown when loaded
  bool frameless = false;      // no system frame (set by itself when a WindowEx title bar is defined)
  bool topmost = false;
  bool toolWindow = false;     // no taskbar entry
  QJsonObject props;
  std::vector<ControlDef> controls;
  std::map<std::string, std::vector<std::string>> menus;  // menu name -> item texts ("-" separator)
};

// Parses a definition (UTF-8 JSON). On failure returns nothing and, when asked, the reason.
std::optional<WindowDef> parseWindowDefinition(const QByteArray& json, QString* error = nullptr);
// Reads ":/windows/<id>.json" from the program's resources.
std::optional<WindowDef> loadWindowDefinition(const std::string& id);
// Ids of every definition compiled into the program, sorted.
std::vector<std::string> windowDefinitionIds();

}  // namespace gui
