#pragma once
#include <QString>
#include <chrono>
#include <memory>

#include "gui/platform.h"
#include "gui/sound_protocol.h"

// The program's sounds: each plays in a process of the sound player program (deskwick-sound, in
// the running program's folder), started without a shell, with the sound's WAV file on its
// standard input (gui/sound_protocol.h); it plays the sound through the desktop's sound server
// and exits. The resident program so maps no audio library and keeps no connection or thread for
// its sounds.
namespace gui {

struct ProcessSoundOptions {
  QString program;  // the player's path; empty: soundPlayerPath()
  // A player still running after this long is killed, and the player is told to end by then
  // itself (the sounds last a few seconds; a sound server that stops answering must not keep the
  // next sounds from playing).
  std::chrono::milliseconds longest{kSoundPlayerDefaultLongestMs};
};

// One player at a time, reaped when it ends: a sound asked for while the last one still plays is
// skipped, and play() returns false for it. Nothing waits for the player; a player that cannot be
// started is reported once on stderr and as a missing companion. check() asks the player its
// version: a missing player or one of another version is reported and plays nothing. stop() ends
// the player that runs. GUI thread only.
std::unique_ptr<SoundPlayer> makeProcessSoundPlayer(ProcessSoundOptions options = {});

// deskwick-sound in the running program's folder.
QString soundPlayerPath();

}  // namespace gui
