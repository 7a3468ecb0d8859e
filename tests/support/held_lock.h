#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "util/files.h"

// The lock file that saves of the saved login take turns on.
inline std::string savedLoginLockFile() { return dataFolder() + "/deskwick_config.lock"; }

// flock's exclusive lock on a file or folder, taken through an open file description of its own as
// another copy of the program (or any other process) would take it, and held while the object lives.
class HeldLock {
 public:
  HeldLock(const std::string& path, int openFlags) : fd_(::open(path.c_str(), openFlags | O_CLOEXEC, 0600)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};
