/*
 * Listens on a non-blocking Unix stream socket at the given path and counts clients. Each
 * connections() call accepts those already waiting and closes them, or holds them open when
 * silent. The destructor closes the held ones and unlinks the socket file.
 */
#include "support/closing_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

ClosingSocket::ClosingSocket(std::string path, bool silent) : path_(std::move(path)), silent_(silent) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path too long for sun_path with its NUL leaves fd_ at -1, so listening() is false.
  if (path_.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 16) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

ClosingSocket::~ClosingSocket() {
  for (int client : held_) close(client);
  if (fd_ < 0) return;
  close(fd_);
  unlink(path_.c_str());
}

int ClosingSocket::connections() {
  if (fd_ < 0) return connections_;
  // Being non-blocking, accept4 returns -1 once nobody waits, which ends the loop.
  for (int client; (client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
    ++connections_;
    if (silent_)
      held_.push_back(client);
    else
      close(client);
  }
  return connections_;
}
