#pragma once

// The sound module (deskwick-sound.so, next to the program): Qt Multimedia's sound effect in a
// library of its own, which the program loads at its first sound, so that the resident program
// carries no multimedia libraries until a sound plays.
namespace gui {

// Plays the sound file at `url` (UTF-8, "qrc:/sounds/<name>") without waiting; one effect per
// address, kept for the run. GUI thread only. False when the sound cannot be played.
using PlaySoundFunction = bool (*)(const char* url);
inline constexpr const char* kPlaySoundSymbol = "deskwickPlaySound";

}  // namespace gui
