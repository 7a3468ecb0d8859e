#pragma once
#include <QImage>

// Pictures of the list windows, drawn by the program.
QImage checkedBoxPicture();     // 32x32 ticked box
QImage uncheckedBoxPicture();   // 32x32 empty box
QImage detailsButtonPicture();  // 90x23 button reading "获取服务详情"
QImage busyPicture(int size);   // a ring of dots: the "loading" sign over a list
