#pragma once
#include <functional>
#include <string>

#include "util/shared.h"

class UpdateFile;

// The updater: downloads the new program file on a worker with a progress bar, checks it and
// replaces the running program file with it, then starts the new program and ends this one.
//
// Downloaded code is never run unchecked: the download must be https and its SHA-256 must equal
// the digest that the signed update answer names, and the "update-sha256" setting's too when that
// is set (a pin the answer never overrides); otherwise it is refused with a message and the
// program goes on unchanged. The download goes to a new file of its own beside the program, held
// by its descriptor from the download to the install, and is taken in by a rename over the
// program file; no shell or batch text is involved.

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

// How replaceProgramFile ended.
enum class ProgramReplaced {
  kDone,
  kFailed,   // the file system refused (`error` says why)
  kSwapped,  // the name about to be renamed held another file than the checked one
};

// Replaces the program file by the downloaded one: the program's permission bits, a name in the
// same folder for the very file the descriptor holds, and a rename of that name once it is sure
// to hold that file, flushed to disk. Anything but kDone leaves the old program.
ProgramReplaced replaceProgramFile(UpdateFile& downloaded, const std::string& program, std::string* error);

// Takes in a checked download: replaceProgramFile, then starts the new program (directly, no shell)
// and ends this one. On failure it says so and the program goes on.
void installUpdateAndExit(UpdateFile& downloaded);

// What runs on a checked download (installUpdateAndExit unless a test put in another); returns
// the previous one.
using UpdateInstaller = std::function<void(UpdateFile& downloaded)>;
UpdateInstaller setUpdateInstaller(UpdateInstaller installer);
// Runs with the name just before it is renamed over the program (tests change what it holds).
using UpdateRenameHook = std::function<void(const std::string& name)>;
UpdateRenameHook setBeforeUpdateRename(UpdateRenameHook hook);

// The progress label's text for a bar position.
std::string updateProgressText(int percent);
