#pragma once
#include <string_view>

class QImage;
class QWidget;

// Saves a picture of the widget as <build>/shots/<name>.png (name in ASCII), so what a seller sees
// can be looked at after a test run. False when the picture could not be written.
bool saveShot(QWidget* widget, std::string_view name);

// The same for a picture already taken (a grab of the screen).
bool saveShot(const QImage& picture, std::string_view name);

// Shows the program's own information box (the Qt one the seller sees, not the tests' fake) with
// the title and text (GBK), saves its picture under the name and closes it.
bool saveInformationBoxShot(std::string_view title, std::string_view text, std::string_view name);
