/*
 * Makes a fresh folder under /tmp and points HOME, the XDG folders and the runtime folder at it;
 * gHome keeps the path for sandboxHome.
 */
#include "support/sandbox.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace {
std::string gHome;
}

void enterTestSandbox() {
  char pattern[] = "/tmp/deskwick-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  gHome = pattern;
  setenv("HOME", gHome.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (gHome + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (gHome + "/.local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (gHome + "/.cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", gHome.c_str(), 1);
  setenv("TZ", "Asia/Shanghai", 1);
  // tzset makes the C library apply the new TZ to its time conversions at once.
  tzset();
}

const std::string& sandboxHome() { return gHome; }
