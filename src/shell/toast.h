#pragma once
#include <functional>
#include <string>

#include "gui/controls.h"

// The small notice window: it appears 20 pixels above the centre of the screen, slides down while
// it fades in (20 steps of 20 ms), stays one second and fades out. It is driven by a window timer,
// so the caller returns at once and window events keep running; a toast asked for while another is
// showing waits for it. The window keeps the size, colours and font of the last toast that set them.

inline constexpr const char* kToastWindowId = "ToastWindow";

// Border style 0 means a solid line (1) and 6 none (0); other values are line styles. Colours 0 keep
// the current ones; width and height apply only when both are given. GUI thread.
void showToast(const std::string& text, int borderStyle = 0, gui::Rgb backColor = 0,
               gui::Rgb textColor = 0, const std::string& fontName = {}, int fontSize = 0,
               int width = 0, int height = 0);

// Loads the toast window hidden when it does not exist yet.
void loadToastWindow();

// True while a toast shows or waits.
bool toastBusy();
// Told the text of each toast as it starts to show. Tests install one to see what the seller was
// shown; the program keeps nothing of a toast. Returns the previous observer. GUI thread.
using ToastObserver = std::function<void(const std::string& text)>;
ToastObserver setToastObserver(ToastObserver observer);
