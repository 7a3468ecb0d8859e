#pragma once
#include <string>

// Points HOME and the XDG folders at a fresh temporary folder and fixes the time zone, so a test
// never touches the real user's files. Called by both test mains before anything else runs.
void enterTestSandbox();

// The temporary home folder made by enterTestSandbox.
const std::string& sandboxHome();
