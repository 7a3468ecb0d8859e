/*
 * Implements the owner-drawn chat list on top of a Qt scroll area. Items are appended through the
 * add methods, which all funnel into addItem; rows are laid out lazily by ensureLayout, which
 * keeps tops_ as a running prefix sum of row heights whose last entry is the content height.
 * updateScrollRange turns that height into the scroll bar range. Painting and hit testing
 * binary-search tops_ for the row at a content y. A left press records the hit, and the release
 * queues dispatchClick, which routes it to the owner's routine or opens the item's link.
 */
#include "shell/chat_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

#include "gui/platform.h"
#include "gui/ui_thread.h"

ChatView::ChatView(QWidget* host, int x, int y, int width, int height, int borderStyle, int styleValue)
    : QAbstractScrollArea(host), styleValue_(styleValue) {
  // Skins, pictures and font are shared by every view; the call only builds them on the first
  // view.
  prepareChatViewResources();
  // Negative sizes are clamped to 0 so setGeometry never gets a negative width or height.
  setGeometry(x, y, std::max(width, 0), std::max(height, 0));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // One arrow click or wheel step scrolls 20 pixels; the page step is set later from the viewport
  // height.
  verticalScrollBar()->setSingleStep(20);
  // Tracking is needed so mouseMoveEvent runs without a button held, which lets the cursor turn
  // into a hand over notice cards.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  applyBorderStyle(borderStyle);
  // tops_ must never be empty: with no rows it holds just {0}, the total height, so tops_.back()
  // is always valid.
  tops_.assign(1, 0);
  show();
}

ChatView::~ChatView() = default;

void ChatView::applyBorderStyle(int borderStyle) {
  // Any value outside 1 to 5, including negatives, gives no frame.
  switch (borderStyle) {
    case 1:
      setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
      break;
    case 2:
      setFrameStyle(QFrame::Panel | QFrame::Raised);
      setLineWidth(2);
      break;
    case 3:
      setFrameStyle(QFrame::Panel | QFrame::Sunken);
      setLineWidth(1);
      break;
    case 4:
      setFrameStyle(QFrame::Panel | QFrame::Sunken);
      setLineWidth(3);
      break;
    case 5:
      setFrameStyle(QFrame::Box | QFrame::Plain);
      setLineWidth(1);
      break;
    default:
      setFrameStyle(QFrame::NoFrame);
      break;
  }
}

int ChatView::rowWidth() const { return viewport()->width(); }

// The method is const but rebuilds the mutable row cache, so readers such as hitTest and getItem
// can call it. A row is kept as laid out only when it was laid out at this width and has a
// positive height; setStyleValue forces a new layout by zeroing both.
void ChatView::ensureLayout() const {
  const int width = rowWidth();
  // Rows are only visited when the width changed or rows were marked, not on every add.
  if (width != laidOutWidth_ || rowsMarked_) {
    for (ChatViewItem& item : items_) {
      if (item.layoutWidth == width && item.height > 0) continue;
      layoutChatItem(item, width);
      topsStale_ = true;
    }
    laidOutWidth_ = width;
    rowsMarked_ = false;
  }
  // Tops are rebuilt only when something changed. For example, heights 50, 40 and 40 give tops_ =
  // {0, 50, 90, 130}.
  if (!topsStale_) return;
  tops_.resize(items_.size() + 1);
  int top = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    tops_[i] = top;
    top += items_[i].height;
  }
  tops_[items_.size()] = top;
  topsStale_ = false;
}

// The range runs from 0 to the content height minus the viewport height. For example, 900 pixels
// of rows in a 300-pixel viewport give 0 to 600, and content shorter than the viewport gives 0 to
// 0.
void ChatView::updateScrollRange() {
  ensureLayout();
  QScrollBar* bar = verticalScrollBar();
  // The page step is clamped to at least 1 so a collapsed viewport never sets a zero step.
  bar->setPageStep(std::max(viewport()->height(), 1));
  bar->setRange(0, std::max(tops_.back() - viewport()->height(), 0));
  // A scroll bar that came or went changed the row width: lay out again at the new one.
  if (!items_.empty() && items_.front().layoutWidth != rowWidth()) {
    ensureLayout();
    bar->setRange(0, std::max(tops_.back() - viewport()->height(), 0));
  }
}

int ChatView::addItem(ChatViewItem item) {
  // An index outside the loaded skins falls back to skin 0.
  if (item.skinIndex < 0 || item.skinIndex >= gBubbleSkinCount) item.skinIndex = 0;
  item.convertTexts();
  // Earlier rows are brought up to date first, so tops_.back() is the true bottom before the new
  // row is put under it.
  ensureLayout();
  layoutChatItem(item, rowWidth());
  const int top = tops_.back();
  items_.push_back(std::move(item));
  // The new row's top is appended directly, so one add costs no pass over the other rows.
  tops_.push_back(top + items_.back().height);
  updateScrollRange();
  viewport()->update();
  // The returned row number is only valid until an earlier row is deleted or the view is cleared.
  return static_cast<int>(items_.size()) - 1;
}

int ChatView::addTextMessage(const std::string& caption, ChatImage face, const std::string& text, int skinIndex,
                             bool useSkinIndex, bool ownSide, int userValue) {
  if (!gui::checkUiThread("ChatView::addTextMessage")) return -1;
  ChatViewItem item;
  item.kind = kChatTextMessage;
  item.caption = caption;
  item.facePicture = std::move(face);
  item.text = text;
  // For example, ownSide true with useSkinIndex false picks skin 1, and addItem still clamps a
  // skinIndex passed with useSkinIndex.
  item.skinIndex = useSkinIndex ? skinIndex : (ownSide ? 1 : 0);
  item.ownSide = ownSide;
  item.styleValue = styleValue_;
  item.userValue = userValue;
  return addItem(std::move(item));
}

int ChatView::addTextLine(const std::string& text, int userValue) {
  if (!gui::checkUiThread("ChatView::addTextLine")) return -1;
  ChatViewItem item;
  item.kind = kChatTextLine;
  item.text = text;
  item.userValue = userValue;
  return addItem(std::move(item));
}

int ChatView::addNoticeCard(const std::string& title, ChatImage face, const std::string& subtitle, ChatImage picture,
                            const std::string& content, const std::string& link, bool ownSide, int userValue) {
  if (!gui::checkUiThread("ChatView::addNoticeCard")) return -1;
  ChatViewItem item;
  item.kind = kChatNoticeCard;
  item.caption = title;
  item.facePicture = std::move(face);
  item.subtitle = subtitle;
  item.picture = std::move(picture);
  // The link is kept separately as well: clicking the bubble of an item with a link opens it
  // instead of calling the content routine.
  item.text = content.empty() ? link : content;
  item.link = link;
  item.skinIndex = ownSide ? 2 : 0;
  item.ownSide = ownSide;
  item.styleValue = styleValue_;
  item.userValue = userValue;
  return addItem(std::move(item));
}

int ChatView::addPictureMessage(const std::string& caption, ChatImage face, ChatImage picture, bool ownSide,
                                int userValue) {
  if (!gui::checkUiThread("ChatView::addPictureMessage")) return -1;
  ChatViewItem item;
  item.kind = kChatPictureMessage;
  item.caption = caption;
  item.facePicture = std::move(face);
  item.picture = std::move(picture);
  item.skinIndex = ownSide ? 2 : 0;
  item.ownSide = ownSide;
  item.styleValue = styleValue_;
  item.userValue = userValue;
  return addItem(std::move(item));
}

// Only rows whose style differs are marked, so setting the current value again lays nothing out.
void ChatView::setStyleValue(int value) {
  if (!gui::checkUiThread("ChatView::setStyleValue")) return;
  styleValue_ = value;
  for (ChatViewItem& item : items_) {
    if (item.styleValue == value) continue;
    item.styleValue = value;
    item.layoutWidth = 0;
    item.height = 0;
    rowsMarked_ = true;
  }
  updateScrollRange();
  viewport()->update();
}

void ChatView::scrollToBottom() {
  if (!gui::checkUiThread("ChatView::scrollToBottom")) return;
  updateScrollRange();
  // The range is refreshed first, so the maximum already counts rows added just before.
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

int ChatView::getItemUserValue(int row) const { return getItem(row).userValue; }
std::string ChatView::getItemCaption(int row) const { return getItem(row).caption; }
std::string ChatView::getItemText(int row) const { return getItem(row).text; }
std::string ChatView::getItemSubtitle(int row) const { return getItem(row).subtitle; }
std::string ChatView::getItemLink(int row) const { return getItem(row).link; }

ChatViewItem ChatView::getItem(int row) const {
  // A call off the GUI thread or with a bad row gives a default item, which is what every
  // getItem... reader then returns.
  if (!gui::checkUiThread("ChatView::getItem") || !validRow(row)) return {};
  ensureLayout();
  return items_[static_cast<size_t>(row)];
}

void ChatView::deleteItem(int row) {
  if (!gui::checkUiThread("ChatView::deleteItem") || !validRow(row)) return;
  // Later rows shift up by one, so row numbers held by the owner change; the tops are rebuilt by
  // the updateScrollRange call.
  items_.erase(items_.begin() + row);
  topsStale_ = true;
  updateScrollRange();
  viewport()->update();
}

void ChatView::clear() {
  if (!gui::checkUiThread("ChatView::clear")) return;
  items_.clear();
  // The cache is reset to its empty form, {0}, without a layout pass.
  tops_.assign(1, 0);
  topsStale_ = false;
  updateScrollRange();
  viewport()->update();
}

int ChatView::getItemCount() const {
  return gui::checkUiThread("ChatView::getItemCount") ? static_cast<int>(items_.size()) : 0;
}

ChatHit ChatView::hitTest(QPoint point) const {
  ChatHit hit;
  // A point outside the viewport counts as no hit before any layout is done.
  if (items_.empty() || point.x() < 0 || point.x() >= rowWidth() || point.y() < 0 ||
      point.y() >= viewport()->height())
    return hit;
  ensureLayout();
  const int y = point.y() + verticalScrollBar()->value();
  // upper_bound finds the first top greater than y, and the row is the one before it. With tops_
  // {0, 50, 90, 130}, y = 60 lands on 90 at index 2, so row 1. A y of 130 or more lands at the end
  // and gives row 3, which is no row.
  const auto after = std::upper_bound(tops_.begin(), tops_.end(), y);
  const int row = static_cast<int>(after - tops_.begin()) - 1;
  if (row < 0 || row >= static_cast<int>(items_.size())) return hit;
  const ChatViewItem& item = items_[static_cast<size_t>(row)];
  hit.row = row;
  hit.kind = item.kind;
  const int rx = point.x(), ry = y - tops_[static_cast<size_t>(row)];
  // Parts are tested face, then caption, then bubble, so a point in overlapping rectangles takes
  // the first match. The rectangles are relative to the row's top.
  if (item.faceRect.contains(rx, ry))
    hit.part = kChatPartFace;
  else if (item.captionRect.contains(rx, ry))
    hit.part = kChatPartCaption;
  else if (item.bubbleRect.contains(rx, ry))
    hit.part = kChatPartBubble;
  return hit;
}

QRect ChatView::itemRect(int row) const {
  if (!validRow(row)) return {};
  ensureLayout();
  const size_t r = static_cast<size_t>(row);
  // The row's content top minus the scroll position gives viewport coordinates; the rectangle
  // spans the full row width.
  return QRect(0, tops_[r] - verticalScrollBar()->value(), rowWidth(), items_[r].height);
}

void ChatView::dispatchClick(int row, int part) {
  std::function<void(int)>* routine = nullptr;
  switch (part) {
    case kChatPartFace:
      routine = &onFaceClick_;
      break;
    case kChatPartCaption:
      routine = &onNicknameClick_;
      break;
    // A bubble with a link is handled by the view alone: the link goes to the platform's URL
    // opener, if there is one, and no owner routine runs.
    case kChatPartBubble: {
      const std::string link = getItemLink(row);
      if (!link.empty()) {
        if (gui::UrlOpener* opener = gui::platform().urls) opener->open(link);
        return;
      }
      routine = &onContentClick_;
      break;
    }
    default:
      return;
  }
  gui::callHandler("a chat view click handler", *routine, row);
}

void ChatView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), Qt::white);
  if (items_.empty()) return;
  ensureLayout();
  const int scroll = verticalScrollBar()->value();
  const int bottom = scroll + viewport()->height();
  // The drawing starts at the row holding the scroll position, one before the first top past it,
  // and stops at the first row whose top is below the viewport.
  size_t row = static_cast<size_t>(std::upper_bound(tops_.begin(), tops_.end(), scroll) - tops_.begin());
  row = row > 0 ? row - 1 : 0;
  for (; row < items_.size() && tops_[row] < bottom; ++row)
    drawChatItem(p, 0, tops_[row] - scroll, items_[row], rowCanvas_);
}

void ChatView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
}

// Painting computes everything from the scroll value, so a scroll only needs a full repaint rather
// than moving pixels.
void ChatView::scrollContentsBy(int, int) { viewport()->update(); }

void ChatView::mouseMoveEvent(QMouseEvent* event) {
  const ChatHit hit = hitTest(event->position().toPoint());
  // Only a notice card's bubble shows the hand cursor, even though any bubble with a link opens
  // it.
  const bool hand = hit.part == kChatPartBubble && hit.kind == kChatNoticeCard;
  viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QAbstractScrollArea::mouseMoveEvent(event);
}

void ChatView::mousePressEvent(QMouseEvent* event) {
  QAbstractScrollArea::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // Only a left press is recorded; the part hit at press time is what the release acts on,
  // wherever the release happens.
  pressed_ = hitTest(event->position().toPoint());
}

void ChatView::mouseReleaseEvent(QMouseEvent* event) {
  QAbstractScrollArea::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // The click is the pressed row and part; it runs after the mouse handling has finished.
  const ChatHit click = pressed_;
  pressed_ = ChatHit{};
  if (click.row < 0 || click.part == kChatPartNone) return;
  // The click is queued, so owner routines run outside the mouse event. The QPointer turns the
  // call into nothing if the view is destroyed before the queued call runs.
  QPointer<ChatView> self(this);
  QMetaObject::invokeMethod(
      this, [self, click] {
        if (self) self->dispatchClick(click.row, click.part);
      },
      Qt::QueuedConnection);
}
