/*
 * Maps the five sound names to their resource files and plays them through the platform's sound
 * player on the GUI thread.
 */
#include "shell/sounds.h"

#include "gui/platform.h"
#include "gui/ui_thread.h"

std::string namedSoundResource(std::string_view name) {
  static constexpr const char* kNames[] = {"声音1", "声音2", "声音3", "声音4", "声音5"};
  for (int i = 0; i < 5; ++i)
    if (name == kNames[i]) return "sound" + std::to_string(i + 1) + ".wav";
  return {};
}

void playNamedSound(std::string_view name) {
  std::string resource = namedSoundResource(name);
  if (resource.empty()) return;
  // The resource name is captured by value, so a posted call does not depend on the caller's
  // string.
  auto play = [resource] {
    if (gui::SoundPlayer* player = gui::platform().sound) player->play(resource);
  };
  if (gui::isUiThread())
    play();
  else
    postToUi(play);
}
