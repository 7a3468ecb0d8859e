#pragma once
#include <functional>
#include <string>

#include "util/shared.h"

// The updater: downloads the new program file on a worker with a progress bar, checks it and
// replaces the running program file with it, then starts the new program and ends this one.
//
// Downloaded code is never run unchecked: the download must be https and its SHA-256 must equal
// the digest of the update answer (or, when the answer has none, of the "update-sha256" setting);
// otherwise it is refused with a message. The file is taken in by a rename over the program file
// in the same folder; no shell or batch text is involved.

inline constexpr const char* kUpdaterWindowId = "UpdaterWindow";

// What the update answer gave: the download address, the notes and the expected digest.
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

// The program file the update replaces, and the download file beside it.
std::string updateProgramPath();
std::string updateDownloadPath();

// Starts the download on a worker; when it has finished and passed the checks, the installer runs
// on the GUI thread (whether or not the updater window is still open).
void startUpdateDownload();

// Replaces the program file by the downloaded one: the program's permission bits, then a rename in
// the same folder. False (and the reason) when that fails; the old program then stays.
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
