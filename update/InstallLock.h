#pragma once
// One install at a time. The window's command and a headless install
// (station-host install-update) would share the extraction directory, one
// clearing it under the other; each holds this lock from its first step to
// its last. A second install is refused, not kept waiting behind the first
// one's questions to the operator. The lock goes with the process, also when
// it dies.
#include "platform/WinTypes.h"

namespace update {

class TInstallLock {
 public:
  // Takes the lock if it is free; raises when its file cannot be opened.
  TInstallLock();
  ~TInstallLock();  // lets the lock go
  TInstallLock(const TInstallLock&) = delete;
  TInstallLock& operator=(const TInstallLock&) = delete;
  // False: another install holds it.
  bool Held() const { return FHeld; }

 private:
  win::HANDLE FHandle = win::INVALID_HANDLE_VALUE;
  bool FHeld = false;
};

}  // namespace update
