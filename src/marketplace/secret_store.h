#pragma once
#include <optional>
#include <string>
#include <string_view>

// The desktop's Secret Service (libsecret), where the saved login keeps its secrets when one runs.
// Every call goes to the service afresh; none of them waits on a prompt.

// True when a Secret Service answers on the session bus. The setting "secret-store" = "file" turns
// the service off for this program.
bool secretServiceAvailable();

// Stores the secret under the saved-login key `name`. False when the service refused it.
bool storeSecret(std::string_view name, std::string_view secret);

// The secret stored under `name`; nothing when there is none or the service did not answer.
std::optional<std::string> lookupSecret(std::string_view name);

// Removes the secret under `name`. False when the service did not answer.
bool clearSecret(std::string_view name);
