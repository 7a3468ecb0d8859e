#pragma once
#include <optional>
#include <string>
#include <string_view>

// The desktop's Secret Service (libsecret), where the saved login keeps its secrets when one runs.
// Every call goes to the service afresh; none of them waits on a prompt. Each secret is stored
// under its saved-login key `name` and the id of the save it belongs to, so a save's secrets are
// found together or not at all.

// True when a Secret Service answers on the session bus. The setting "secret-store" = "file" turns
// the service off for this program.
bool secretServiceAvailable();

// Stores the secret under `name` for the save `saveId`. False when the service refused it.
bool storeSecret(std::string_view name, std::string_view saveId, std::string_view secret);

// The secret stored under `name` for the save `saveId`; nothing when there is none or the service
// did not answer.
std::optional<std::string> lookupSecret(std::string_view name, std::string_view saveId);

// Removes every saved-login secret that does not belong to the save `keptSaveId` (an empty id
// keeps none). False when the service did not answer.
bool removeSecretsExcept(std::string_view keptSaveId);
