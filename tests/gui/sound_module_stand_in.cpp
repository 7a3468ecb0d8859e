// A stand-in for the sound module (deskwick-sound.so) for the platform tests: it records the
// addresses it is asked to play instead of playing them.
#include <string>

#include "gui/sound_module.h"

namespace {
std::string gPlayed;
}

extern "C" __attribute__((visibility("default"))) bool deskwickPlaySound(const char* url) {
  gPlayed += url;
  gPlayed += '\n';
  return true;
}

extern "C" __attribute__((visibility("default"))) const char* standInSoundsPlayed() { return gPlayed.c_str(); }

static_assert(std::is_same_v<decltype(&deskwickPlaySound), gui::PlaySoundFunction>);
