#pragma once
#include <string>
#include <string_view>

// The five notification sounds "声音1" to "声音5" (our own short PCM WAV chimes in the resources)
// and their playback. "声音1" is also the new-message sound of the chat poll.

// The resource file of a named sound ("sound1.wav" ...); empty for any other name.
std::string namedSoundResource(std::string_view name);

// Starts playing the named sound and returns at once; any other name plays nothing. Safe from any
// thread (a worker's call is carried to the GUI thread).
void playNamedSound(std::string_view name);
