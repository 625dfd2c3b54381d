#pragma once
// The one owner of a file descriptor in the Linux programs.
#include <unistd.h>

namespace tessellon::posix {

// A file descriptor, closed once: when it goes, or when another takes its place.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : FFd(fd) {}
  TFd(TFd&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) {
      Close();
      FFd = other.FFd;
      other.FFd = -1;
    }
    return *this;
  }
  ~TFd() { Close(); }
  int Get() const { return FFd; }
  explicit operator bool() const { return FFd >= 0; }
  // Gives the descriptor up (to a close whose result counts), -1 when none.
  int Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }

 private:
  void Close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }
  int FFd = -1;
};

}  // namespace tessellon::posix
