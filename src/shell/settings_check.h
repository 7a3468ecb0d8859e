#pragma once
#include <string>

#include "gui/window.h"

// Without the OAuth client id of settings.ini the program cannot log in. The start says so once
// rather than showing an empty captcha.

// What the seller is told, by what settings.ini holds; empty when a client id is set.
std::string missingClientIdMessage();

// When a message is due: writes it to stderr now and shows it in a message box on the window
// once the window's start-up has run.
void reportMissingClientId(gui::WindowHandle window);

// False when the program started without a client id: nothing can be asked of the open API then
// (the OAuth client is taken at start). A login tried anyway is answered with the same message
// box as the start's, or, when settings.ini has gained a client id since, with a request to
// restart.
bool oauthClientConfigured(gui::Window& window);
