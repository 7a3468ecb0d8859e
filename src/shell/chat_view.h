#pragma once
#include <QAbstractScrollArea>
#include <functional>
#include <string>
#include <vector>

#include "shell/chat_item.h"

// Parts of an item that a point can hit.
enum ChatItemPart { kChatPartNone = 0, kChatPartFace = 1, kChatPartCaption = 2, kChatPartBubble = 3 };

struct ChatHit {
  int row = -1;  // -1: no row
  int part = kChatPartNone;
  int kind = 0;
};

// The owner-drawn chat view: a vertical, scrolling list of chat items (bubbles with faces and
// nicknames, centred lines, pictures and notice cards), rows numbered from 0. It reports clicks on
// an item's face, nickname or bubble to the routines its owner registers, and opens an item's link
// itself. Every operation runs on the GUI thread.
class ChatView : public QAbstractScrollArea {
 public:
  // A view at (x, y) of the host. Border style: 0 none, 1 to 4 sunken or raised frames, 5 a line.
  // Style value: 0 hides the captions of new items, anything else shows them.
  ChatView(QWidget* host, int x, int y, int width, int height, int borderStyle = 0, int styleValue = 1);
  ~ChatView() override;

  void setStyleValue(int value);
  int styleValue() const { return styleValue_; }

  // Skin: the given index when useSkinIndex, else 1 on the own side and 0 on the other.
  int addTextMessage(const std::string& caption, ChatImage face, const std::string& text, int skinIndex,
                     bool useSkinIndex, bool ownSide = false, int userValue = 0);
  int addTextLine(const std::string& text, int userValue = 0);
  // A card without content but with a link shows the link as its content.
  int addNoticeCard(const std::string& title, ChatImage face, const std::string& subtitle, ChatImage picture,
                    const std::string& content, const std::string& link, bool ownSide = false, int userValue = 0);
  int addPictureMessage(const std::string& caption, ChatImage face, ChatImage picture, bool ownSide = false,
                        int userValue = 0);

  void scrollToBottom();
  // Readers of a row; a row that does not exist reads as a blank item.
  int getItemUserValue(int row) const;
  std::string getItemCaption(int row) const;
  std::string getItemText(int row) const;
  std::string getItemSubtitle(int row) const;
  std::string getItemLink(int row) const;
  ChatViewItem getItem(int row) const;  // laid out at the current row width
  void deleteItem(int row);
  void clear();
  int getItemCount() const;

  void setFaceClickHandler(std::function<void(int row)> routine) { onFaceClick_ = std::move(routine); }
  void setNicknameClickHandler(std::function<void(int row)> routine) { onNicknameClick_ = std::move(routine); }
  void setContentClickHandler(std::function<void(int row)> routine) { onContentClick_ = std::move(routine); }

  // What lies at a point of the view's viewport.
  ChatHit hitTest(QPoint point) const;
  // A row's rectangle in viewport coordinates (empty for no row).
  QRect itemRect(int row) const;
  // The width rows are laid out at.
  int rowWidth() const;
  // Carries out a click on a row's part, as a press and release there do.
  void dispatchClick(int row, int part);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  int addItem(ChatViewItem item);
  bool validRow(int row) const { return row >= 0 && row < static_cast<int>(items_.size()); }
  // Lays out every row whose width is not the current one and recomputes the row tops.
  void ensureLayout() const;
  void updateScrollRange();
  void applyBorderStyle(int borderStyle);

  mutable std::vector<ChatViewItem> items_;
  mutable std::vector<int> tops_;  // tops_[i]: top of row i in content coordinates; back(): total height
  mutable bool topsStale_ = false;
  mutable int laidOutWidth_ = -1;   // the width every unmarked row is laid out at
  mutable bool rowsMarked_ = false;  // some rows wait for a new layout
  int styleValue_ = 1;
  ChatHit pressed_;
  MemoryCanvas rowCanvas_;
  std::function<void(int)> onFaceClick_;
  std::function<void(int)> onNicknameClick_;
  std::function<void(int)> onContentClick_;
};
