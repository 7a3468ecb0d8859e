/*
 * Shows items as a grid of equal cells that fill row by row, each item holding one value (text
 * and/or picture) per element, placed at that element's rectangle inside the cell. IconListView, a
 * scroll area, owns all state (element layouts and fonts, item values, selection, hover) and does
 * the layout arithmetic, hit testing, painting and tooltips. IconList's methods edit that state
 * directly and then ask for a scroll-range update and a repaint; each first checks onUi and
 * otherwise returns an empty value. Items and elements are numbered from 1 outside the view and
 * from 0 inside it, and mouse events reach IconList's handlers back through the view's list_
 * pointer.
 */
#include "gui/icon_list.h"

#include <QAbstractScrollArea>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextOption>
#include <QToolTip>

#include "gui/gbk_text.h"
#include "gui/image_list.h"
#include "gui/kit_style.h"
#include "gui/ui_thread.h"

namespace gui {

// One element's value in one item: its text and a gImageList index, where 0 draws no picture.
struct ElementValue {
  LazyText text;
  int picture = 0;
};

// Item layouts place their right-hand elements close to the list's edge; a full-width scroll bar
// would cut them off, so the list's bar is a thin one like the skinned lists draw.
class ThinScrollBarStyle : public KitStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_ScrollBarExtent) return 8;
    return KitStyle::pixelMetric(metric, option, widget);
  }
};

// Its fields are public so IconList edits them in place; every method reads them afresh, so
// changes show on the next update.
class IconListView : public QAbstractScrollArea {
 public:
  IconListView(IconList* list, QWidget* parent) : QAbstractScrollArea(parent), list_(list) {
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(20);
    auto* thin = new ThinScrollBarStyle;
    thin->setParent(verticalScrollBar());  // lives exactly as long as the bar
    verticalScrollBar()->setStyle(thin);
    viewport()->setBackgroundRole(QPalette::Base);
  }

  // Parallel to fonts: addElement pushes one of each and clearElements clears both, so fonts[e] is
  // the font for layout[e].
  std::vector<ElementLayout> layout;
  std::vector<QFont> fonts;
  // One vector per item, indexed by element; it can be shorter than layout (elements added after
  // the item) or longer (values set past the layout), which is why reads go through value().
  std::vector<std::vector<ElementValue>> items;
  int itemWidth = 0;
  int itemHeight = 0;
  // Both are 1-based item numbers; 0 means none.
  int selected = 0;
  int hover = 0;
  QColor selectedBack{0xDD, 0xEE, 0xFF};
  QColor hoverBack{0xF2, 0xF7, 0xFD};

  // Width is itemWidth, or the viewport's width (one item per row) when 0; height is itemHeight,
  // or when 0 the lowest element bottom plus 7, at least 20. Example: an element at y 4, height 30
  // has bottom() 33, giving 33 + 1 + 6 = 40.
  QSize cell() const {
    int w = itemWidth > 0 ? itemWidth : viewport()->width();
    int h = itemHeight;
    if (h <= 0) {
      h = 20;
      for (const ElementLayout& e : layout) h = std::max(h, e.rect.bottom() + 1 + 6);
    }
    return {std::max(1, w), std::max(1, h)};
  }

  // At least 1, so a cell wider than the viewport still gives one column.
  int perRow() const { return std::max(1, viewport()->width() / cell().width()); }

  // Example: with 3 per row, index 7 is column 1 of row 2.
  QRect rectOf(int index) const {  // 0-based, in content coordinates
    const QSize c = cell();
    const int pr = perRow();
    return QRect((index % pr) * c.width(), (index / pr) * c.height(), c.width(), c.height());
  }

  void updateScroll() {
    const QSize c = cell();
    // Rounds up: 7 items at 3 per row make 3 rows.
    const int rows = (static_cast<int>(items.size()) + perRow() - 1) / perRow();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, rows * c.height() - viewport()->height()));
  }

  // Returns 1-based (item, element) for a viewport point; element 0 when the point is in an item
  // but on no element, {0, 0} past the last item or right of the last column.
  std::pair<int, int> hit(QPoint p) const {
    const QSize c = cell();
    const int y = p.y() + verticalScrollBar()->value();
    if (p.x() < 0 || y < 0) return {0, 0};
    const int col = p.x() / c.width();
    if (col >= perRow()) return {0, 0};
    const int index = (y / c.height()) * perRow() + col;
    if (index >= static_cast<int>(items.size())) return {0, 0};
    // The point relative to the item's own cell, the space element rectangles are given in.
    const QPoint local(p.x() - col * c.width(), y - (y / c.height()) * c.height());
    // Walked from the last element back, so where rectangles overlap the one painted last wins;
    // empty rectangles are skipped as paint skips them.
    for (int e = static_cast<int>(layout.size()) - 1; e >= 0; --e) {
      const QRect& r = layout[static_cast<size_t>(e)].rect;
      if (r.width() > 0 && r.height() > 0 && r.contains(local)) return {index + 1, e + 1};
    }
    return {index + 1, 0};
  }

  // Null for any item or element index outside the stored values.
  const ElementValue* value(int item, int element) const {
    if (item < 0 || item >= static_cast<int>(items.size())) return nullptr;
    const auto& v = items[static_cast<size_t>(item)];
    if (element < 0 || element >= static_cast<int>(v.size())) return nullptr;
    return &v[static_cast<size_t>(element)];
  }

  // The size an element's text takes drawn whole (0-based item and element); empty without text.
  QSize textSize(int item, int element) const {
    const ElementValue* v = value(item, element);
    // Also empty for values held beyond the layout, which have no font or rectangle.
    if (!v || v->text.empty() || element >= static_cast<int>(layout.size())) return {};
    const ElementLayout& el = layout[static_cast<size_t>(element)];
    const QFontMetrics metrics(fonts[static_cast<size_t>(element)]);
    if (!el.multiLine) return metrics.size(Qt::TextSingleLine, v->text.shown());
    // Multi-line text wraps at the element's width with a practically unbounded height, so the
    // size is the full wrapped text.
    return metrics
        .boundingRect(QRect(0, 0, el.rect.width(), 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      v->text.shown())
        .size();
  }

  // The whole text of the element under a point of the viewport when the element cuts it: one
  // line wider than the element (drawn with "…"), or lines that run past its height.
  QString cutTextAt(QPoint p) const {
    // Nothing when the point is on no element or on the bare item.
    const auto [item, element] = hit(p);
    if (!item || !element) return {};
    const ElementLayout& el = layout[static_cast<size_t>(element - 1)];
    const QSize needed = textSize(item - 1, element - 1);
    if (needed.isEmpty() || (needed.width() <= el.rect.width() && (!el.multiLine || needed.height() <= el.rect.height())))
      return {};
    return value(item - 1, element - 1)->text.shown();
  }

 protected:
  // Only tooltips are handled here; returning true consumes them, and the tooltip is hidden
  // wherever no text is cut.
  bool viewportEvent(QEvent* e) override {
    if (e->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(e);
    const auto* help = static_cast<QHelpEvent*>(e);
    const QString whole = cutTextAt(help->pos());
    if (whole.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), whole, viewport());
    return true;
  }

  // Only the rows the scroll position makes visible are drawn; lastRow may be partly visible.
  void paintEvent(QPaintEvent*) override {
    QPainter p(viewport());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize c = cell();
    const int pr = perRow();
    const int scroll = verticalScrollBar()->value();
    const int firstRow = scroll / c.height();
    const int lastRow = (scroll + viewport()->height()) / c.height();
    const QColor defaultText = palette().color(QPalette::Text);
    for (int row = firstRow; row <= lastRow; ++row) {
      for (int col = 0; col < pr; ++col) {
        const int index = row * pr + col;
        // Items fill rows in order, so the first index past the end ends both loops.
        if (index >= static_cast<int>(items.size())) return;
        const QRect itemRect(col * c.width(), row * c.height() - scroll, c.width(), c.height());
        if (index + 1 == selected)
          p.fillRect(itemRect, selectedBack);
        else if (index + 1 == hover)
          p.fillRect(itemRect, hoverBack);
        // A light separator along each item's bottom edge.
        p.setPen(QColor(0xE8, 0xE8, 0xE8));
        p.drawLine(itemRect.bottomLeft(), itemRect.bottomRight());
        for (size_t e = 0; e < layout.size(); ++e) {
          const ElementLayout& el = layout[e];
          if (el.rect.width() <= 0 || el.rect.height() <= 0) continue;
          const ElementValue* v = value(index, static_cast<int>(e));
          if (!v) continue;
          const QRect r = el.rect.translated(itemRect.topLeft());
          // The picture is scaled into the element's rectangle, and any text is drawn over it.
          if (v->picture) {
            const QImage image = gImageList.image(v->picture);
            if (!image.isNull()) p.drawImage(r, image);
          }
          if (v->text.empty()) continue;
          p.setFont(fonts[e]);
          // A negative element color means the palette's text color.
          p.setPen(el.color >= 0 ? colorOf(static_cast<Rgb>(el.color)) : defaultText);
          // align 0 left, 1 centre, 2 right.
          const Qt::Alignment h = el.align == 1 ? Qt::AlignHCenter : el.align == 2 ? Qt::AlignRight : Qt::AlignLeft;
          if (el.multiLine) {
            p.drawText(r, static_cast<int>(h | Qt::AlignTop | Qt::TextWordWrap), v->text.shown());
          } else {
            // One line is cut with "…" at the right and centred vertically; cutTextAt offers the
            // whole text as a tooltip.
            const QString t = p.fontMetrics().elidedText(v->text.shown(), Qt::ElideRight, r.width());
            p.drawText(r, static_cast<int>(h | Qt::AlignVCenter), t);
          }
        }
      }
    }
  }

  // Cell width and items per row follow the viewport's width, so the scroll range must be
  // recomputed.
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    updateScroll();
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    const auto [item, element] = hit(e->position().toPoint());
    // Elements of kind 2 behave as links: pointing-hand cursor here, underlined font from
    // addElement.
    const bool link = item && element && layout[static_cast<size_t>(element - 1)].kind == 2;
    viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Repaints only when the hovered item changes, not on every move.
    if (item != hover) {
      hover = item;
      viewport()->update();
    }
  }

  void leaveEvent(QEvent*) override {
    hover = 0;
    viewport()->update();
  }

  // A left click selects the item under it; the handler fires even on empty space, with item 0.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    const auto [item, element] = hit(e->position().toPoint());
    if (item) {
      selected = item;
      viewport()->update();
    }
    if (list_) list_->fireElementClick(item, element);
  }

  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (list_) list_->fireItemDoubleClick(hit(e->position().toPoint()).first);
  }

 public:
  // Cleared by IconList's destructor, so later mouse events fire nothing.
  IconList* list_;  // null once the control is gone
};

IconList::IconList(Window& w, const ControlDef& def, QWidget* parent) : Control(w, def, kKindIconList) {
  view_ = new IconListView(this, parent);
  // 0 for either size lets cell() compute it.
  view_->itemWidth = def.props.value(u"itemWidth").toInt(0);
  view_->itemHeight = def.props.value(u"itemHeight").toInt(0);
  setWidget(view_);
  if (def.props.contains(u"backColor")) setBackColor(static_cast<Rgb>(def.props.value(u"backColor").toInteger()));
}

IconList::~IconList() {
  // Clears the view's back pointer so its mouse handlers stop calling into this control.
  if (auto* view = static_cast<IconListView*>(widget())) view->list_ = nullptr;
}

// The element's font starts from the view's font; fontStyle bit 1 makes it bold and links are
// underlined. Existing items are not extended: their value for the new element reads as empty
// until set.
int IconList::addElement(const ElementLayout& layout) {
  if (!onUi("IconList::addElement")) return 0;
  view_->layout.push_back(layout);
  QFont f = view_->font();
  if (!layout.fontName.empty()) f.setFamily(toQString(layout.fontName));
  if (layout.fontSize > 0) f.setPointSize(layout.fontSize);
  f.setBold(layout.fontStyle & 1);
  if (layout.kind == 2) f.setUnderline(true);
  view_->fonts.push_back(f);
  view_->updateScroll();
  return static_cast<int>(view_->layout.size());
}

// Items keep their values; with no elements nothing in them is drawn, and re-added elements show
// the old values at the same positions.
void IconList::clearElements() {
  if (!onUi("IconList::clearElements")) return;
  view_->layout.clear();
  view_->fonts.clear();
  view_->viewport()->update();
}

int IconList::elementCount() const {
  return onUi("IconList::elementCount") ? static_cast<int>(view_->layout.size()) : 0;
}

ElementLayout IconList::element(int number) const {
  if (!onUi("IconList::element") || number < 1 || number > static_cast<int>(view_->layout.size())) return {};
  return view_->layout[static_cast<size_t>(number - 1)];
}

void IconList::setItemSize(int width, int height) {
  if (!onUi("IconList::setItemSize")) return;
  view_->itemWidth = width;
  view_->itemHeight = height;
  view_->updateScroll();
  view_->viewport()->update();
}

QSize IconList::itemSize() const { return onUi("IconList::itemSize") ? view_->cell() : QSize(); }

int IconList::addItem() {
  if (!onUi("IconList::addItem")) return 0;
  // The new item gets one empty value per current element.
  view_->items.emplace_back(view_->layout.size());
  view_->updateScroll();
  view_->viewport()->update();
  return static_cast<int>(view_->items.size());
}

int IconList::insertItem(int before) {
  if (!onUi("IconList::insertItem")) return 0;
  // A position outside 1..count appends instead.
  if (before < 1 || before > static_cast<int>(view_->items.size())) return addItem();
  view_->items.insert(view_->items.begin() + (before - 1), std::vector<ElementValue>(view_->layout.size()));
  // Moves the selection number so the same item stays selected.
  if (view_->selected >= before) ++view_->selected;
  view_->updateScroll();
  view_->viewport()->update();
  return before;
}

void IconList::deleteItem(int item) {
  if (!onUi("IconList::deleteItem") || item < 1 || item > static_cast<int>(view_->items.size())) return;
  view_->items.erase(view_->items.begin() + (item - 1));
  // Deleting the selected item clears the selection; later selected numbers shift down by one.
  if (view_->selected == item) view_->selected = 0;
  else if (view_->selected > item) --view_->selected;
  view_->hover = 0;
  view_->updateScroll();
  view_->viewport()->update();
}

void IconList::clearItems() {
  if (!onUi("IconList::clearItems")) return;
  view_->items.clear();
  view_->selected = view_->hover = 0;
  // Back to the top so the old position is not kept against an empty list.
  view_->verticalScrollBar()->setValue(0);
  view_->updateScroll();
  view_->viewport()->update();
}

int IconList::itemCount() const { return onUi("IconList::itemCount") ? static_cast<int>(view_->items.size()) : 0; }

void IconList::setElementText(int item, int element, const std::string& gbk) {
  if (!onUi("IconList::setElementText") || item < 1 || item > static_cast<int>(view_->items.size()) || element < 1)
    return;
  auto& v = view_->items[static_cast<size_t>(item - 1)];
  // The item's values grow to reach the element, so setting an element past the layout is kept
  // though not drawn.
  if (static_cast<int>(v.size()) < element) v.resize(static_cast<size_t>(element));
  v[static_cast<size_t>(element - 1)].text.set(gbk);
  view_->viewport()->update();
}

std::string IconList::elementText(int item, int element) const {
  if (!onUi("IconList::elementText")) return {};
  const ElementValue* v = view_->value(item - 1, element - 1);
  return v ? v->text.gbk() : std::string();
}

void IconList::setElementPicture(int item, int element, int imageIndex) {
  if (!onUi("IconList::setElementPicture") || item < 1 || item > static_cast<int>(view_->items.size()) ||
      element < 1)
    return;
  auto& v = view_->items[static_cast<size_t>(item - 1)];
  if (static_cast<int>(v.size()) < element) v.resize(static_cast<size_t>(element));
  v[static_cast<size_t>(element - 1)].picture = imageIndex;
  view_->viewport()->update();
}

int IconList::elementPicture(int item, int element) const {
  if (!onUi("IconList::elementPicture")) return 0;
  const ElementValue* v = view_->value(item - 1, element - 1);
  return v ? v->picture : 0;
}

int IconList::selectedItem() const { return onUi("IconList::selectedItem") ? view_->selected : 0; }

void IconList::selectItem(int item) {
  if (!onUi("IconList::selectItem")) return;
  // Any number outside 1..count clears the selection.
  view_->selected = item >= 1 && item <= static_cast<int>(view_->items.size()) ? item : 0;
  view_->viewport()->update();
}

void IconList::redraw() {
  if (!onUi("IconList::redraw")) return;
  view_->updateScroll();
  view_->viewport()->update();
}

void IconList::scrollToItem(int item) {
  if (!onUi("IconList::scrollToItem") || item < 1 || item > static_cast<int>(view_->items.size())) return;
  // The range is recomputed first so the item's top is not clamped to a stale range; near the end
  // it is clamped to the last full page.
  view_->updateScroll();
  view_->verticalScrollBar()->setValue(view_->rectOf(item - 1).top());
}

QSize IconList::textSizeNeeded(int item, int element) const {
  if (!onUi("IconList::textSizeNeeded") || element < 1 || element > static_cast<int>(view_->layout.size())) return {};
  return view_->textSize(item - 1, element - 1);
}

// Each call starts a new generation; 0 when not on the UI thread.
int IconList::beginLoad() { return onUi("IconList::beginLoad") ? ++generation_ : 0; }

bool IconList::isCurrentLoad(int generation) const {
  return onUi("IconList::isCurrentLoad") && generation == generation_;
}

std::pair<int, int> IconList::hitTest(int x, int y) const {
  if (!onUi("IconList::hitTest")) return {0, 0};
  // x and y are in the scroll area's coordinates; mapping to the viewport removes the frame offset
  // before hit().
  return view_->hit(view_->viewport()->mapFrom(view_, QPoint(x, y)));
}

QRect IconList::itemRect(int item) const {
  if (!onUi("IconList::itemRect") || item < 1 || item > static_cast<int>(view_->items.size())) return {};
  // Content to viewport coordinates by the scroll offset, then to the scroll area's; the rectangle
  // can lie outside the visible part.
  const QRect r = view_->rectOf(item - 1).translated(0, -view_->verticalScrollBar()->value());
  return QRect(view_->viewport()->mapTo(view_, r.topLeft()), r.size());
}

void IconList::fireElementClick(int item, int element) {
  callHandler("a list handler", onElementClick, item, element);
}

void IconList::fireItemDoubleClick(int item) {
  callHandler("a list handler", onItemDoubleClick, item);
}

}  // namespace gui
