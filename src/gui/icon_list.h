#pragma once
#include <QRect>
#include <string>
#include <utility>
#include <vector>

#include "gui/controls.h"

namespace gui {

class IconListView;

// One element of an icon-list item: where it lies in the item and how it looks.
struct ElementLayout {
  int kind = 0;              // 0 text, 1 picture (may carry a text too), 2 clickable text
  QRect rect;                // relative to the item; 0x0: an invisible value holder
  long long color = -1;      // Windows RGB of the text; -1 the list's
  std::string fontName;      // GBK; empty: the list's font
  int fontSize = 0;          // points
  int fontStyle = 0;         // 1 bold
  bool multiLine = false;
  int align = 0;             // 0 left, 1 centre, 2 right
  int format = 0;            // kept for the window code; 4 centres vertically like the default
  int flag = 0;

  // Builders: ElementLayout::text({4, 60, 100, 25}, 255).withFont("宋体", 12, 1).withMultiLine()
  static ElementLayout text(QRect r, long long rgb = -1) { return make(0, r, rgb); }
  static ElementLayout picture(QRect r, long long rgb = -1) { return make(1, r, rgb); }
  static ElementLayout link(QRect r, long long rgb = -1) { return make(2, r, rgb); }
  static ElementLayout value(long long rgb = -1) { return make(1, QRect(), rgb); }  // 0x0 holder
  static ElementLayout make(int kind, QRect r, long long rgb = -1) {
    ElementLayout e;
    e.kind = kind;
    e.rect = r;
    e.color = rgb;
    return e;
  }
  ElementLayout& withFont(const std::string& gbkName, int size, int style = 0) {
    fontName = gbkName;
    fontSize = size;
    fontStyle = style;
    return *this;
  }
  ElementLayout& withMultiLine(bool on = true) {
    multiLine = on;
    return *this;
  }
  ElementLayout& withAlign(int a) {
    align = a;
    return *this;
  }
  ElementLayout& withFormat(int f, int fl = 0) {
    format = f;
    flag = fl;
    return *this;
  }
};

// IconboxEx: items built from an element layout, numbered from 1, laid out in rows of
// itemWidth x itemHeight cells (one item per row unless the items are narrower than the list).
// Only the visible items are drawn, so thousands of items stay fast.
class IconList : public Control {
 public:
  IconList(Window& w, const ControlDef& def, QWidget* parent);
  ~IconList() override;

  int addElement(const ElementLayout& layout);  // its number
  void clearElements();
  int elementCount() const;
  ElementLayout element(int number) const;
  void setItemSize(int width, int height);      // 0 width: the list's width; 0 height: from the layout
  QSize itemSize() const;

  int addItem();
  int insertItem(int before);
  void deleteItem(int item);
  void clearItems();
  int itemCount() const;

  void setElementText(int item, int element, const std::string& gbk);
  std::string elementText(int item, int element) const;
  void setElementPicture(int item, int element, int imageIndex);  // 0 no picture
  int elementPicture(int item, int element) const;

  int selectedItem() const;
  void selectItem(int item);
  void redraw();
  void scrollToItem(int item);

  int beginLoad();
  bool isCurrentLoad(int generation) const;

  // (item, element) at a point in the list's own coordinates: item 0 when no item is there,
  // element 0 when the point is on the item but on none of its visible elements.
  std::pair<int, int> hitTest(int x, int y) const;
  // Rectangle of an item in the list's coordinates (for tests and the pictures tool).
  QRect itemRect(int item) const;
  // The size an element's text takes drawn whole in its font: one line, or for a multi-line
  // element its lines broken at the element's width. Larger than the element's rectangle means the
  // text is cut (or runs past it). Empty for an element without text.
  QSize textSizeNeeded(int item, int element) const;

  std::function<void(int item, int element)> onElementClick;
  std::function<void(int item)> onItemDoubleClick;
  void fireElementClick(int item, int element);
  void fireItemDoubleClick(int item);

 private:
  friend class IconListView;
  IconListView* view_;
  int generation_ = 0;
};

}  // namespace gui
