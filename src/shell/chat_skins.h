#pragma once
#include <QFont>
#include <QRect>
#include <QRectF>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "gui/controls.h"
#include "shell/chat_canvas.h"

class QPainter;

// A rectangle as left, top, right, bottom; right and bottom lie outside it.
struct ChatRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
  bool operator==(const ChatRect&) const = default;
};

// One bubble skin: an 80 x 40 picture whose middle 60 columns are the body and whose outer 8
// columns hold a tail pointing left and one pointing right.
struct BubbleSkin {
  gui::Rgb textColour = 0;
  ChatImage image;
  int width = 0;
  int height = 0;
  QRect bodyRect;       // x, y, width, height of the body in the picture
  ChatRect centreRect;  // the stretchable centre of the body
};

// The skin of centred time and notice lines (white text), and the message skins: index 0 the
// other side's messages, 1 own messages, 2 own cards and pictures.
extern BubbleSkin gBubbleSkin;
extern std::vector<BubbleSkin> gBubbleSkins;
extern int gBubbleSkinCount;
// The default face, the default card picture and the notice-card picture.
extern std::array<GdiPicture, 3> gChatPictures;
extern ChatImage gDefaultFaceImage;
extern ChatImage gDefaultCardImage;
// The chat view's font, and the top offset of one line of it in a 40-pixel bubble.
extern QFont gGuiFont;
extern int gTextTopOffset;

// Makes the skins, pictures, font and text offset once (GUI thread); later calls do nothing.
void prepareChatViewResources();
// Drops them again (program exit, tests).
void resetChatViewResources();

// Decodes a skin picture and sets its geometry; false (record unchanged) when the bytes are no picture.
bool loadBubbleSkin(std::string_view pngBytes, gui::Rgb textColour, BubbleSkin& skin);
void releaseBubbleSkin(BubbleSkin& skin);
// Appends a skin to gBubbleSkins: its index, or -1 when the bytes are no picture.
int addBubbleSkin(std::string_view pngBytes, gui::Rgb textColour);
// The skin for an index, index 0 for one outside the skins; null when there is none at all.
const BubbleSkin* bubbleSkinAt(int index);

// One of the nine pieces of a stretched body: where it comes from in the picture and where it goes.
struct SlicePiece {
  QRect source;
  QRect dest;
};
// The nine pieces, top row first and left to right: corners keep their size, edges stretch one way.
std::array<SlicePiece, 9> nineSlicePieces(const QRect& body, int x, int y, int width, int height,
                                          const ChatRect& centre);
void drawNineSlice(QPainter& painter, const QImage& image, const QRect& body, int x, int y, int width,
                   int height, const ChatRect& centre);
// Draws the skin's body into the rectangle: once when it has the body's size, else in nine pieces.
// Returns the number of pieces drawn (0 for a skin without picture).
int drawSkinBody(QPainter& painter, const BubbleSkin& skin, const ChatRect& dest);
// The 8-pixel tail strip beside a bubble: at its right on the own side, else at its left.
void drawBubbleTail(QPainter& painter, const BubbleSkin& skin, const ChatRect& bubble, bool ownSide);

// Pictures drawn by the program itself, as PNG bytes: skin n (0 to 3), the default face, the
// default card picture (a chain link) and the notice-card picture.
std::string chatSkinPng(int n);
std::string defaultFacePng();
std::string defaultCardPng();
std::string noticePicturePng();
