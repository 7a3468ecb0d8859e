#include "tools/update_check.h"

// No update service is configured yet: the check reports that the running version is the latest,
// so start-up goes straight on.
void checkForUpdate() {}
