/*
 * Makes a folder act full in one of two ways: a small tmpfs mounted over it and filled, or the
 * process's file size limit lowered to zero. The constructor tries the mount first, falls back to
 * the limit and records which one it used in mounted_ or limited_. The destructor undoes only what
 * was recorded.
 */
#include "support/full_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

FullDisk::FullDisk(std::string utf8Folder) : folder_(std::move(utf8Folder)) {
  // The folder's files as they are, to be put back on the mount that hides them.
  std::vector<std::pair<fs::path, std::string>> files;
  // Only regular files are read in before the mount hides them; subfolders and their contents are
  // not carried over.
  for (const auto& entry : fs::directory_iterator(folder_)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(entry.path(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0) {
    mounted_ = true;
    for (const auto& [path, bytes] : files) std::ofstream(path, std::ios::binary) << bytes;
    const int fd = ::open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    const std::string block(4096, '\0');
    // Each loop stops at the first write that fails or writes nothing, which on the filled tmpfs
    // is ENOSPC.
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    // Byte by byte into what the last block did not fill.
    while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
    }
    if (fd >= 0) ::close(fd);
    return;
  }
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  oldLimit_ = limit.rlim_cur;
  // SIGXFSZ is ignored so that a write past the limit returns an error instead of killing the
  // process; the old handler and soft limit are kept for the destructor.
  oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = 0;
  limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  EXPECT_TRUE(limited_) << "neither a tmpfs nor a file size limit could make the disk full";
}

FullDisk::~FullDisk() {
  if (mounted_) {
    EXPECT_EQ(::umount2(folder_.c_str(), MNT_DETACH), 0);
  }
  if (limited_) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = oldLimit_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler_);
  }
}
