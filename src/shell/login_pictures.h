#pragma once
#include <QImage>

// The login window's two decoration pictures, drawn by the program itself: what the assistant does
// for a seller (chats, tasks, alerts).

// The picture left of the login box: a panel with a chat, a task and an alert. 304x320.
QImage loginSidePicture();

// The band along the window's bottom: the three things the assistant keeps an eye on. 752x152.
QImage loginBandPicture();
