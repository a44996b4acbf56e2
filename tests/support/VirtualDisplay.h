#pragma once
// An Xvfb server on a display number it picks itself (-displayfd), for tests
// that open real windows.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/TempDrive.h"

namespace testing_support {

class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The number comes once the server is ready, possibly in pieces; the pipe
    // stays open while the server runs, so that a late write cannot end it.
    FPipe = fds[0];
    std::string number;
    char c;
    while (read(FPipe, &c, 1) == 1 && c != '\n') number += c;
    if (!number.empty()) FDisplay = ":" + number;
  }
  ~VirtualDisplay() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
    if (FPipe >= 0) close(FPipe);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& Display() const { return FDisplay; }

  static bool Available() { return RunCommand("command -v Xvfb >/dev/null 2>&1") == 0; }

 private:
  pid_t FPid = -1;
  int FPipe = -1;
  std::string FDisplay;
};

}  // namespace testing_support
