#pragma once
#include <QImage>
#include <string>

namespace gui {
class Window;
}

// The quotation plug-in: a small form whose content goes to the clipboard as a labelled text, one
// line per field, or as a picture of the filled-in form.

inline constexpr const char* kQuotationWindowId = "QuotationWindow";

void registerQuotationWindow();

// The quotation text of the window's form: "【label】value" lines joined by CR LF.
std::string buildQuotationText(const gui::Window& window);

// The look of the form panel 外形框1, frame included; a null image when it can't be captured.
QImage captureQuotationPicture(const gui::Window& window);
