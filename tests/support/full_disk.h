#pragma once
#include <string>

// Makes one folder behave as a folder on a full disk while the object lives, so that a write into
// it fails at the lowest layer as it does for a seller whose disk is full.
//
// As root, a tmpfs of 64 KiB is mounted on the folder, the folder's files are copied onto it and
// the rest of it is filled: a write then fails with ENOSPC. Where mounting is not allowed (not
// root, or a container without the right), the process's file size limit is set to 0 with SIGXFSZ
// ignored instead: any write that grows a file fails with EFBIG, in that folder and everywhere
// else, until the object is destroyed. The mount is taken away on destruction, with what was
// written on it.
class FullDisk {
 public:
  explicit FullDisk(std::string utf8Folder);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  // True when the tmpfs is mounted, false when the size limit stands in for it.
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  bool limited_ = false;
  unsigned long long oldLimit_ = 0;
  void (*oldHandler_)(int) = nullptr;
};
