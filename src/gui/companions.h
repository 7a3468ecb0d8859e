#pragma once
#include <QProcessEnvironment>
#include <functional>

// The programs that work beside the program, in its folder: the quick login's browser helper
// (deskwick-browser) and the sound player (deskwick-sound). One missing, or of another version
// than this program's (a copy left by an update that replaced the program alone), is said to
// the seller once per run, through the handler the shell puts in.
namespace gui {

enum class Companion { browserHelper, soundPlayer };
enum class CompanionProblem { missing, otherVersion };

using CompanionReport = std::function<void(Companion, CompanionProblem)>;
// Puts in the handler that tells the seller; returns the previous one.
CompanionReport setCompanionReport(CompanionReport report);

// Reports a problem of a companion: the first report of each companion goes to the handler, from
// the event loop (never inside the caller's own handling); later ones are dropped.
void reportCompanionProblem(Companion which, CompanionProblem problem);

// Forgets what was reported (tests).
void resetCompanionReports();

// The environment of a program this one starts (a companion, the program after an update): the
// user's locale variables as the user gave them, not the Chinese ones this program took for itself.
QProcessEnvironment startedProgramEnvironment();

}  // namespace gui
