#pragma once
#include <chrono>
#include <string>
#include <string_view>

// The seen-message day file: one line "uid|time" CR LF for each conversation state the seller has
// already been told about, a new file each day ("yyyyMMdd.txt" in the data folder). The chat refresh
// badges a conversation only when markMessageSeen says its state is new.

// The day file of the local date of `when`.
std::string seenMessageFilePath(std::chrono::system_clock::time_point when);

// True when the line for uid and time was not yet in the day file of `when` and has now been
// appended; false when that exact line was there already. The check and the append happen under one
// lock, so two threads never both count the same state as new.
bool markMessageSeen(std::string_view uid, std::string_view time,
                     std::chrono::system_clock::time_point when = std::chrono::system_clock::now());
