#pragma once
#include <string>

#include "util/shared.h"

// The program's version text and its folders, set once by the start-up sequence.
struct AppPaths {
  std::string versionText;
  std::string dataFolder;      // documents folder + "/Deskwick"
  std::string reminderFolder;  // dataFolder + "/订单提醒"
};

extern Shared<AppPaths> gPaths;

inline constexpr const char* kVersionText = "V7.43";

// Fills gPaths' folders and creates them with their parents, and removes the temporary files a
// save killed before its rename left in them (removeStaleTemporaryFilesIn) and beside the saved login.
void setUpDataFolders();
// Sets the version text.
void setVersionText();
