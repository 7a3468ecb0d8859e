/*
 * Runs all tests inside a fresh sandbox home, then deletes that home and returns gtest's result.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/sandbox.h"

int main(int argc, char** argv) {
  enterTestSandbox();
  testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(sandboxHome(), ec);
  return rc;
}
