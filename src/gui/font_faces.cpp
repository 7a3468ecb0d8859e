#include "gui/font_faces.h"

#include <fontconfig/fontconfig.h>

namespace gui {
namespace {

// Faces heavier than medium are left out of the font list; the system's own rules then mark a bold
// request matched by a regular face for emboldening.
constexpr const char kRegularFacesOnly[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont>
    <rejectfont>
      <pattern><patelt name="weight"><const>demibold</const></patelt></pattern>
      <pattern><patelt name="weight"><const>bold</const></patelt></pattern>
      <pattern><patelt name="weight"><const>extrabold</const></patelt></pattern>
      <pattern><patelt name="weight"><const>black</const></patelt></pattern>
    </rejectfont>
  </selectfont>
</fontconfig>
)";

}  // namespace

FcConfig* loadRegularFacesConfig() {
  FcConfig* config = FcInitLoadConfig();
  if (!config) return nullptr;
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kRegularFacesOnly), FcTrue) ||
      !FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

bool useRegularFacesForBoldText() {
  FcConfig* config = loadRegularFacesConfig();
  if (!config) return false;
  const bool set = FcConfigSetCurrent(config);
  FcConfigDestroy(config);  // the current configuration holds its own reference
  return set;
}

}  // namespace gui
