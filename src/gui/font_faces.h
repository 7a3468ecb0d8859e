#pragma once

typedef struct _FcConfig FcConfig;

namespace gui {

// Makes every font match a regular face and draws bold text by emboldening it, as fontconfig does
// for a family without a bold face. Opening a second face of a CJK font costs the resident program
// about 5 MB of mapped font file; one face serves both weights. Call before the application object
// exists (it sets fontconfig's current configuration, which Qt reads when it lists the fonts);
// false when fontconfig could not be configured, and nothing changed.
bool useRegularFacesForBoldText();

// The system's font configuration with only the regular faces listed; null when fontconfig could not
// load it. The caller owns it (FcConfigDestroy).
FcConfig* loadRegularFacesConfig();

}  // namespace gui
