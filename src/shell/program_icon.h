#pragma once
#include <QIcon>
#include <QImage>

// The program's own icon, drawn by the program: a blue rounded square holding a white speech
// bubble with three dots (the chats it watches) and an orange dot (its alerts). Each size is drawn
// for its own pixel grid, so that it stays readable in a tray at 16, 22 and 32 px.

// The picture at size x size pixels (premultiplied ARGB, transparent outside the square).
QImage programIconPicture(int size);

// The icon with a picture at each of 16, 22, 24, 32, 48, 64 and 128 px: the tray icon and the
// program's window icon.
QIcon programIcon();

// Makes it the window icon of every window of the program.
void useProgramIconForWindows();
