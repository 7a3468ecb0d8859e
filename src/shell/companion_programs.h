#pragma once
#include <string>

#include "gui/companions.h"

// The programs beside the program (the quick login's browser helper, the sound player): one that
// is missing or of another version (an update that replaced the program alone leaves such) is
// said to the seller once, with what to do, in a message box and on stderr.

// The seller's words for a companion's problem.
std::string companionProblemMessage(gui::Companion which, gui::CompanionProblem problem);

// Puts in the report that tells the seller, and has the sound player checked (without waiting).
void checkCompanionPrograms();
