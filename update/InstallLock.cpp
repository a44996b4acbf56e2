#include "update/InstallLock.h"

#include "platform/Files.h"
#include "platform/Handles.h"
#include "rtl/Exceptions.h"
#include "update/UpdateTexts.h"

namespace update {

TInstallLock::TInstallLock() {
  win::ForceDirectories(SUpdateDir);
  // Never deleted: a lock file removed while another install opens it would
  // let a third lock a new file of the same name.
  FHandle = win::CreateFileA(SInstallLock, win::GENERIC_READ, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
                             win::OPEN_ALWAYS, 0);
  if (FHandle == win::INVALID_HANDLE_VALUE)
    throw vcl::Exception(vcl::AnsiString("Cannot open ") + SInstallLock + ". " +
                         win::SysErrorMessage(win::GetLastError()));
  if (win::LockFileEx(FHandle, win::LOCKFILE_EXCLUSIVE_LOCK | win::LOCKFILE_FAIL_IMMEDIATELY)) {
    FHeld = true;
    return;
  }
  const win::DWORD error = win::GetLastError();
  if (error == win::ERROR_LOCK_VIOLATION) return;
  win::CloseHandle(FHandle);
  throw vcl::Exception(vcl::AnsiString("Cannot lock ") + SInstallLock + ". " + win::SysErrorMessage(error));
}

TInstallLock::~TInstallLock() { win::CloseHandle(FHandle); }

}  // namespace update
