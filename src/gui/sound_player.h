#pragma once
#include <QString>
#include <chrono>
#include <memory>

#include "gui/platform.h"

// The program's sounds: each plays in a process of the sound player program (deskwick-sound, in
// the running program's folder), started without a shell, with the sound's WAV file on its
// standard input; it plays the sound through the desktop's sound server and exits. The resident
// program so maps no audio library and keeps no connection or thread for its sounds.
namespace gui {

struct ProcessSoundOptions {
  QString program;  // the player's path; empty: soundPlayerPath()
  // A player still running after this long is killed (the sounds last a few seconds; a sound
  // server that stops answering must not keep the next sounds from playing).
  std::chrono::milliseconds longest{15000};
};

// One player at a time, reaped when it ends: a sound asked for while the last one still plays is
// skipped, and play() returns false for it. Nothing waits for the player; a player that cannot be
// started is reported once on stderr. GUI thread only.
std::unique_ptr<SoundPlayer> makeProcessSoundPlayer(ProcessSoundOptions options = {});

// deskwick-sound in the running program's folder.
QString soundPlayerPath();

}  // namespace gui
