#pragma once
#include <string>
#include <vector>

// A Unix socket that stands in for a server a program under test connects to (a sound server, in
// the sound tests): it counts the connections and closes each at once, so the client finds no
// server it can talk to, or, silent, keeps each open and never answers, as a server that stopped
// answering does. Not a thread of its own: connections() takes those that are waiting.
class ClosingSocket {
 public:
  explicit ClosingSocket(std::string path, bool silent = false);
  ~ClosingSocket();
  ClosingSocket(const ClosingSocket&) = delete;
  ClosingSocket& operator=(const ClosingSocket&) = delete;

  bool listening() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // The connections so far, after closing those waiting now.
  int connections();

 private:
  std::string path_;
  bool silent_;
  int fd_ = -1;
  int connections_ = 0;
  std::vector<int> held_;  // the silent socket's connections
};
