#pragma once
#include <string>

// The small pictures of the main panel, drawn by the program itself. Each is added to gImageList
// once; the index functions return the same index every time.

int newMessageBadgeIndex();   // 20x20 blue square with "1"
int taskIconIndex();          // 16x16
int bidBadgeIndex();          // 58x24 "投标"
int whoTakesPartIndex();      // 58x24 "看谁参与"
int eyeIconIndex();           // 20x20 eye, the visitors table's "查" column

// PNG bytes of the search box's two button pictures (64x64).
const std::string& searchIconPng();
const std::string& clearIconPng();
