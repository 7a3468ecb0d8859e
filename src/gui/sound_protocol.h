#pragma once

// How the program and its sound player program (deskwick-sound) talk: the program starts the
// player for each sound, with the sound's WAV file on its standard input and the bound of its run
// as `--longest-ms N`; the player ends by then on its own, and at once when the program ends.
// `deskwick-sound --version` writes one line, kSoundPlayerVersionLine, and ends: the program
// plays through no player of another version.
inline constexpr const char* kSoundPlayerVersionOption = "--version";
inline constexpr const char* kSoundPlayerLongestOption = "--longest-ms";
inline constexpr const char* kSoundPlayerVersionLine = "deskwick-sound 2";
// The bound of a player's run when the program names none.
inline constexpr long kSoundPlayerDefaultLongestMs = 15000;
