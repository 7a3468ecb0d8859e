#pragma once

inline constexpr const char* kAboutWindowId = "AboutWindow";

// The about box of the tray menu: the program's name and version, and a link to the maker's site
// (the setting "maker-site-url"; the link opens nothing while it is empty).
void registerAboutWindow();
