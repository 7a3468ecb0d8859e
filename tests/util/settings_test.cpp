#include "util/settings.h"

#include <gtest/gtest.h>

#include "util/files.h"
#include "util/ini.h"

TEST(Settings, OverridesWinOverTheFileWhichWinsOverTheFallback) {
  ASSERT_TRUE(ensureDirectory(dataFolder()));
  EXPECT_EQ(settingsFilePath(), dataFolder() + "/settings.ini");
  EXPECT_EQ(getSetting("client-id", "fallback"), "fallback");
  ASSERT_TRUE(writeIniValue(settingsFilePath(), "设置", "Client-ID", "from-file"));
  ASSERT_TRUE(writeIniValue(settingsFilePath(), "设置", "ca-file", ""));
  ASSERT_TRUE(writeIniValue(settingsFilePath(), "其他", "redirect-uri", "elsewhere"));
  EXPECT_EQ(getSetting("client-id", "fallback"), "from-file");
  EXPECT_EQ(getSetting("ca-file", "default.pem"), "default.pem");   // empty counts as unset
  EXPECT_EQ(getSetting("redirect-uri", "x"), "x");                  // only section 设置 counts
  overrideSetting("CLIENT-ID", "forced");
  EXPECT_EQ(getSetting("client-id", "fallback"), "forced");
  clearSettingOverrides();
  EXPECT_EQ(getSetting("client-id", "fallback"), "from-file");
}

TEST(Settings, Numbers) {
  overrideSetting("max-body-bytes", " 1048576 ");
  EXPECT_EQ(getSettingNumber("max-body-bytes", 5), 1048576);
  overrideSetting("max-body-bytes", "12MB");
  EXPECT_EQ(getSettingNumber("max-body-bytes", 5), 5);
  clearSettingOverrides();
  EXPECT_EQ(getSettingNumber("max-body-bytes", 7), 7);
}
