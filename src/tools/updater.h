#pragma once
#include <functional>
#include <string>

#include "util/shared.h"

// The updater: downloads the new program file on a worker with a progress bar, checks it and
// replaces the running program file with it, then starts the new program and ends this one.
//
// Downloaded code is never run unchecked: the download must be https and its SHA-256 must equal
// the digest that the signed update answer names, and the "update-sha256" setting's too when that
// is set (a pin the answer never overrides); otherwise it is refused with a message and the
// program goes on unchanged. The download goes to a new file of its own beside the program and is
// taken in by a rename over the program file; no shell or batch text is involved.

inline constexpr const char* kUpdaterWindowId = "UpdaterWindow";
inline constexpr const char* kUpdaterMessageTitle = "升级";

// What the signed update answer gave: the download address, the notes and the expected digest.
extern SharedText gUpdateUrl;
extern SharedText gUpdateNotes;
extern SharedText gUpdateSha256;
// The program file to replace; empty: the running program's own file.
extern SharedText gUpdateProgramPath;
// Progress of the download: its total length (0 until known) and the bytes so far.
extern Shared<double> gUpdateTotalBytes;
extern Shared<double> gUpdateReceivedBytes;
void resetUpdateGlobals();

void registerUpdaterWindow();

// The program file the update replaces, and its folder (where the download goes).
std::string updateProgramPath();
std::string updateProgramFolder();

// Starts the download on a worker; when it has finished and passed the checks, the installer runs
// on the GUI thread (whether or not the updater window is still open). A refused or failed
// download says why in the updater window and in a message box.
void startUpdateDownload();

// Replaces the program file by the downloaded one: the program's permission bits, then a rename in
// the same folder, flushed to disk. False (and the reason) when that fails; the old program then
// stays.
bool replaceProgramFile(const std::string& downloaded, const std::string& program, std::string* error);

// Takes in a checked download: replaceProgramFile, then starts the new program (directly, no shell)
// and ends this one. On failure it says so and the program goes on.
void installUpdateAndExit(const std::string& downloaded);

// What runs on a checked download (installUpdateAndExit unless a test put in another); returns
// the previous one.
using UpdateInstaller = std::function<void(const std::string& downloaded)>;
UpdateInstaller setUpdateInstaller(UpdateInstaller installer);

// The progress label's text for a bar position.
std::string updateProgressText(int percent);
