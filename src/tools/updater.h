#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/update_check.h"
#include "util/shared.h"

class UpdateFile;

// The updater: downloads the new program files on a worker with a progress bar (the program and
// the other files the signed answer names: the browser helper, the sound player), checks them and
// puts them in place of the old ones, the program last, then starts the new program and ends this
// one.
//
// Downloaded code is never run unchecked: every download must be https and its SHA-256 must equal
// the digest that the signed update answer names for it, and for the program the "update-sha256"
// setting's too when that is set (a pin the answer never overrides); otherwise the update is
// refused with a message and the program goes on unchanged. Each download goes to a new file of
// its own beside the program, held by its descriptor from the download to the install. The
// install links the held files into a folder of its own (mode 0700) beside the program and
// renames them over the old files from there, so no one else can put another file in their
// place; a rename that fails puts the files already replaced back. No shell or batch text is
// involved.

inline constexpr const char* kUpdaterWindowId = "UpdaterWindow";
inline constexpr const char* kUpdaterMessageTitle = "升级";

// What the signed update answer gave: the program's download address, the notes, the program's
// expected digest and the other program files.
extern SharedText gUpdateUrl;
extern SharedText gUpdateNotes;
extern SharedText gUpdateSha256;
extern Shared<std::vector<UpdateFileEntry>> gUpdateFiles;
// The program file to replace; empty: the running program's own file.
extern SharedText gUpdateProgramPath;
// Progress of the downloads, 0 to 1: each file counts as an equal share.
extern Shared<double> gUpdateProgress;
void resetUpdateGlobals();

void registerUpdaterWindow();

// The program file the update replaces; the other files go beside it, and so do the downloads.
std::string updateProgramPath();

// Starts the downloads on a worker; when all have finished and passed the checks, the installer
// runs on the GUI thread (whether or not the updater window is still open). A refused or failed
// download says why in the updater window and in a message box.
void startUpdateDownload();

// One program file of an update: the checked download and the path it replaces.
struct ProgramFile {
  std::string path;
  std::shared_ptr<UpdateFile> download;
};

// Puts the downloads in place of their paths, in their order (the program last), all in one
// folder: each gets the permission bits of the file it replaces (the program's for a new file),
// is linked into a new folder of the install's own (0700) beside them and renamed from there.
// When a rename fails, the files already replaced get their old ones back (a new one is removed).
// False, and why, when the old files are left.
bool replaceProgramFiles(const std::vector<ProgramFile>& files, std::string* error);

// Takes in the checked downloads: replaceProgramFiles, then starts the new program (directly, no
// shell) and ends this one. On failure it says so and the program goes on.
void installUpdateAndExit(const std::vector<ProgramFile>& files);

// What runs on the checked downloads (installUpdateAndExit unless a test put in another); returns
// the previous one.
using UpdateInstaller = std::function<void(const std::vector<ProgramFile>& files)>;
UpdateInstaller setUpdateInstaller(UpdateInstaller installer);
// Runs with each path just before a download is renamed over it (tests change the folder).
using UpdateRenameHook = std::function<void(const std::string& path)>;
UpdateRenameHook setBeforeUpdateRename(UpdateRenameHook hook);

// The progress label's text for a bar position.
std::string updateProgressText(int percent);
