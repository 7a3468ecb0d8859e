#pragma once

namespace gui {
class Label;
}

// A label that opens one of the maker's pages, whose address is the setting `settingKey`. It shows
// only while the setting holds an address, so it never looks like a link that does nothing; the
// setting is read when the label's window is set up.
void attachMakerLink(gui::Label& label, const char* settingKey);
