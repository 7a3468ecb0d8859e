#pragma once
// The control kit: windows defined as data, controls addressed by name. Include this one header.
//
// How a window's tables map onto the kit
// --------------------------------------
// 1. Definition. One file per window, resources/windows/<WindowId>.json, compiled in as it lies
//    there (the resource list is made from the folder). UTF-8 JSON:
//      { "id": "LoginWindow", "title": "...", "width": 750, "height": 518,
//        "x": 50, "y": 50,            (optional; without them the window is centred)
//        "visible": true,             (false: loaded hidden)
//        "frameless": false, "topmost": false, "toolWindow": false, "backColor": 16777215,
//        "menus": { "托盘菜单": ["显示", "-", "设置", "-", "关于", "-", "退出"] },
//        "controls": [ { "name": "外形框EX1", "kind": "ShapeframeEx", "rect": [376, 48, 344, 336] },
//                      { "name": "按钮_登录", "kind": "ButtonEx", "parent": "外形框EX1",
//                        "rect": [24, 264, 296, 56], "caption": "登  录" }, ... ] }
//    A control row of a window table becomes one entry: name, kind, "rect" [x, y, w, h] in its
//    parent ("frame 24,64 296x40" -> "parent": "外形框EX1"; "page 2: 7,0 190x26" ->
//    "parent": "选择夹EX1", "page": 2), "caption". Later entries lie above earlier ones
//    (a placeholder label goes after its edit box). Kinds and their own properties:
//      WindowEx          title bar; "rect": [x, y] (full width, "height" 30); "buttons":
//                        ["close", "min", "settings", ...] numbered 1.. from the right edge.
//                        A WindowEx makes the window frameless.
//      LabelEx, Label, TransparentLabel   "align" left|center|right, "multiLine"
//      PictureEx, PictureBox              "picture": "busy.gif" (from :/pictures/), "keepAspect"
//      ButtonEx, Button, SuperbuttonEx    "picture"
//      EditboxEx, EditBox                 "multiLine", "password", "readOnly", "align"
//      ShapeframeEx, ShapeBox             "lineStyle" 0 none 1 solid 2 dash 3 dot, "lineColor"
//      MinutesboxEx, GroupBox             group box with the caption
//      ChoiceboxEx, CheckBox, RadiobuttonsEx, RadioButton   "checked"
//      ComboboxEx, ComboBox               "items": [...], "editable" (default true)
//      ToolbarEx                          "buttons": ["刷新", {"text": "", "picture": "x.png"}]
//      SelectthefolderEx                  "pages": 5 or ["title", ...], "showTabs" (default false)
//      SuperlistboxEx                     "rowHeight", "multiSelect", "header", "gridLines"
//      IconboxEx                          "itemWidth", "itemHeight" (several items per row when
//                                         narrower than the list)
//      ProgressBar, DateBox, Browser (web-browser box), Timer ("interval" ms, starts after the
//      created event), BalloonTip, FileDialog ("filter"), Component (no look: automation units).
//    Common: "textColor", "backColor" (Windows RGB numbers), "font", "fontSize", "bold",
//    "visible", "enabled".
//
// 2. Window code. Register the handlers once at start, then load by id from anywhere:
//      gui::registerWindowClass("LoginWindow", [](gui::Window& w) {
//        w.onCreated = [&w] { ... start-up sequence ... };
//        w.onMayClose = [] { gui::endProgram(0); return false; };
//        w.button("按钮_登录").onClick = [&w] { auto user = w.edit("编辑框EX1").text(); ... };
//        w.edit("编辑框EX1").onFocus = [&w](bool gained) { w.label("标签EX4").setVisible(!gained && ...); };
//      });
//      gui::Window* panel = gui::Window::load("MainPanel");
//      gui::Window::load("QuickLoginWindow", gui::LoadOptions::modalOver(&w));
//      gui::Window::load("ChatWindow", gui::LoadOptions::hidden());
//    Events of the tables -> members:
//      window created / can-be-closed / destroyed / key   onCreated, onMayClose (false keeps it),
//                                                           onDestroyed, onKeyDown/onKeyUp (VK codes)
//      click, hover, focus gained/lost                    Control::onClick, onHover(x, y), onFocus(bool)
//      edit text changed, key                             EditBox::onTextChanged, onKeyDown(vk)
//      check box state                                    CheckBox::onClick (user), onChanged
//      combo selection                                    ComboBox::onSelected(item), onTextChanged
//      toolbar button n click / hover                     Toolbar::onButtonClick(n), onButtonHover(n, x, y)
//      title-bar button n                                 TitleBar::onButton(n)
//      grid cell (row, column)                            Grid::onCellClick (row 0: none - ignore it)
//      icon-list element (item, element)                  IconList::onElementClick (item 0: none;
//                                                         element 0: the item's background)
//      timer tick                                         Timer::onTick; setInterval(0) stops
//    Window operations: show, hide, destroy, requestClose, move, centre, setOpacity(0..255),
//    setTitle, popupMenu("托盘菜单") -> item number, setTimer / setWindowTimer(handle, ...).
//    "When X does not exist": gui::findWindowById("X"); a stale gui::WindowHandle finds nothing.
//
// 3. Lists. Rows, columns, items and elements count from 1.
//      Grid& g = w.grid("访客_表格");
//      g.addColumn("访问时间", 112, gui::GridColumnOptions::font("宋体", 10));
//      g.addColumn("页面名称", 0);                          // width 0: hidden value column
//      g.addColumn("查", 20, gui::GridColumnOptions::pictures(20, 20));
//      int r = g.addRow(); g.setCellText(r, 1, t); g.setCellPicture(r, 6, imageIndex);
//      IconList& l = w.iconList("聊天_列表");
//      l.addElement(gui::ElementLayout::picture({10, 10, 40, 40}));
//      l.addElement(gui::ElementLayout::text({60, 10, 180, 20}, 255).withFont("宋体", 12, 1));
//      l.addElement(gui::ElementLayout::value(0x808080));   // 0x0: invisible value holder
//      int i = l.addItem(); l.setElementPicture(i, 1, gImageList.add(bytes)); l.setElementText(i, 3, uid);
//    Pictures: gImageList.add(bytes) -> index (0: not a picture); any thread. Pictures of results
//    that a later load replaces go through a PictureGroup, kept while the rows show them.
//
// 4. Threads. Widgets only on the GUI thread: a worker fetches and decodes, then
//      postToUi([h = w.handle(), gen = list.beginLoad(), rows] {
//        gui::Window* w = gui::findWindow(h);                 // window closed: drop
//        if (!w || !w->grid("服务_表格").isCurrentLoad(gen)) return;   // a newer load: drop
//        ... fill ...
//      });
//    (beginLoad on the GUI thread before starting the worker). A worker that must read a control
//    uses gui::callOnUi([&] { return w->edit("编辑框_查询").text(); }). Any kit call from a
//    worker is reported as a fault (tests fail) and does nothing.
//
// 5. Platform services: gui::platform().dialogs (message boxes, timed box, save dialog, menus),
//    .tray, .sound (":/sounds/<name>"), .urls (http/https only), .clipboard, .autostart,
//    .browsers; tests install gui::ScopedFakePlatform. Program end: gui::endProgram(0) from any
//    thread.

#include "gui/controls.h"
#include "gui/gbk_text.h"
#include "gui/grid.h"
#include "gui/icon_list.h"
#include "gui/image_list.h"
#include "gui/picture_decode.h"
#include "gui/platform.h"
#include "gui/program_loop.h"
#include "gui/timers.h"
#include "gui/title_bar.h"
#include "gui/ui_thread.h"
#include "gui/window.h"
