#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "util/files.h"
#include "util/ini.h"
#include "util/settings.h"

namespace {

// A settings file like a real install's (every documented key set) in a throw-away home.
void writeSettingsFile() {
  static bool done = false;
  if (done) return;
  done = true;
  char pattern[] = "/tmp/deskwick-bench-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  setenv("HOME", pattern, 1);
  setenv("XDG_CONFIG_HOME", (std::string(pattern) + "/.config").c_str(), 1);
  ensureDirectory(dataFolder());
  for (const char* key : {"open-api-host", "login-host", "user-centre-host", "mobile-host", "credit-host",
                          "shop-host", "home-host", "task-host", "avatar-host", "wallet-host", "main-site-host",
                          "base-domain", "connect-to", "ca-file", "max-body-bytes", "app-secret", "redirect-uri",
                          "scrambler-key", "update-url", "maker-site-url", "client-id"})
    writeIniValue(settingsFilePath(), "设置", key, std::string("value of ") + key);
}

// What every request pays for its hosts and connection settings: the file is unchanged, so a call
// costs a stat of the file, not a read and parse of it.
void getSettingOfAnUnchangedFile(benchmark::State& state) {
  writeSettingsFile();
  for (auto _ : state) benchmark::DoNotOptimize(getSetting("client-id"));
  state.counters["file reads"] = static_cast<double>(settingsFileReads());
}
BENCHMARK(getSettingOfAnUnchangedFile);

}  // namespace
