#include "gui/font_faces.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct Match {
  std::string face;  // file and index
  bool embolden = false;
};

// The face the configuration picks for Chinese text of a weight, after the same substitutions Qt
// applies, and whether it is to be emboldened.
Match chineseText(FcConfig* config, const char* weight) {
  const std::string name = std::string("sans-serif:lang=zh-cn:weight=") + weight;
  FcPattern* request = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  FcConfigSubstitute(config, request, FcMatchPattern);
  FcDefaultSubstitute(request);
  FcResult result;
  FcPattern* found = FcFontMatch(config, request, &result);
  Match m;
  if (found) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) m.face = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(found, FC_INDEX, 0, &index);
    m.face += "#" + std::to_string(index);
    FcBool embolden = FcFalse;
    FcPatternGetBool(found, FC_EMBOLDEN, 0, &embolden);
    m.embolden = embolden;
    FcPatternDestroy(found);
  }
  FcPatternDestroy(request);
  return m;
}

TEST(FontFaces, BoldTextComesFromTheRegularFaceEmboldened) {
  FcConfig* system = FcInitLoadConfigAndFonts();
  ASSERT_NE(system, nullptr);
  const Match regularBefore = chineseText(system, "regular"), boldBefore = chineseText(system, "bold");
  FcConfigDestroy(system);
  // The machine has a bold face of its Chinese font (installed with the build's packages).
  EXPECT_NE(boldBefore.face, regularBefore.face);
  EXPECT_FALSE(boldBefore.embolden);

  FcConfig* regularOnly = gui::loadRegularFacesConfig();
  ASSERT_NE(regularOnly, nullptr);
  const Match regular = chineseText(regularOnly, "regular"), bold = chineseText(regularOnly, "bold");
  FcConfigDestroy(regularOnly);
  EXPECT_EQ(regular.face, regularBefore.face);
  EXPECT_EQ(bold.face, regular.face);
  EXPECT_TRUE(bold.embolden);
  EXPECT_FALSE(regular.embolden);
}

}  // namespace
