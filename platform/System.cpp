/*
 * Win32 library loading is mapped onto dlopen, dlsym and dlclose, with the loader's message kept
 * in a thread-local string that LastLoadError returns, and each failure also reported through
 * host::Fail. LoadLibraryA sends a name whose last part matches "7za.dll" to a search over fixed
 * places, a Windows path through ToHostPath, and any other name to dlopen as UTF-8. The remaining
 * functions give fixed answers for version, drive type, volume label and registry saving, and
 * count processors from the scheduler's affinity mask.
 */
#include "platform/System.h"

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/CodePages.h"
#include "platform/Host.h"
#include "platform/Paths.h"

namespace win {

namespace {

thread_local std::string tLoadError;

HMODULE Open(const std::string& file) {
  // Clears any earlier message, so the dlerror after a failed dlopen belongs to this call.
  dlerror();
  HMODULE m = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m) return m;
  const char* why = dlerror();
  tLoadError = why ? why : file + ": cannot be loaded";
  return nullptr;
}

// The places the 7-Zip library is looked for, in order.
HMODULE LoadSevenZip() {
  if (const char* exact = std::getenv("SEVENZIP_LIB"); exact && *exact)
    return Open(exact);  // exactly this file: a wrong value fails as a missing library
  std::string dir = ProgramDirectory();
  const std::string candidates[] = {dir + "/7za.dll", dir + "/7z.so", "/usr/lib/p7zip/7z.so",
                                    "/usr/lib/7zip/7z.so"};
  std::string firstError;
  for (const std::string& file : candidates) {
    // A missing candidate is skipped quietly, so only a file that exists but will not load
    // supplies an error.
    if (access(file.c_str(), F_OK) != 0) continue;
    if (HMODULE m = Open(file)) return m;
    // Keeps the first real loader error, since each later Open overwrites tLoadError.
    if (firstError.empty()) firstError = tLoadError;
  }
  tLoadError = firstError.empty() ? "7za.dll: no 7-Zip library found (set SEVENZIP_LIB or install p7zip-full)"
                                  : firstError;
  return nullptr;
}

}  // namespace

HMODULE LoadLibraryA(std::string_view name) {
  tLoadError.clear();
  // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so base is the whole name;
  // "C:\\bin\\7ZA.DLL" gives "7ZA.DLL".
  std::string_view base = name.substr(name.find_last_of("\\/:") + 1);
  HMODULE m;
  // Only '\\' or ':' marks a Windows path; a name with just '/' goes to dlopen unchanged apart
  // from the code page.
  if (AnsiSameText(base, "7za.dll"))
    m = LoadSevenZip();
  else if (name.find_first_of("\\:") != std::string_view::npos)
    m = Open(ToHostPath(name));
  else
    m = Open(AnsiToUtf8(name));
  if (!m) host::Fail(ERROR_MOD_NOT_FOUND);
  return m;
}

HMODULE LoadLibraryBeside(std::string_view name) {
  tLoadError.clear();
  // Looked for by path: a run path is searched from whoever calls dlopen,
  // and an interposed dlopen (a sanitizer's) calls it from elsewhere.
  Dl_info self{};
  std::string file(name);
  // dladdr on this function names the file of the library holding it; its directory, with the
  // trailing '/', is put before the name, and without it the name is opened as given.
  if (dladdr(reinterpret_cast<void*>(&LoadLibraryBeside), &self) != 0 && self.dli_fname) {
    const std::string_view path = self.dli_fname;
    const size_t slash = path.find_last_of('/');
    if (slash != std::string_view::npos) file = std::string(path.substr(0, slash + 1)) + file;
  }
  HMODULE m = Open(file);
  if (!m) host::Fail(ERROR_MOD_NOT_FOUND);
  return m;
}

void* GetProcAddress(HMODULE module, const char* name) {
  void* p = module ? dlsym(module, name) : nullptr;
  if (!p) host::Fail(ERROR_PROC_NOT_FOUND);
  return p;
}

bool FreeLibrary(HMODULE module) {
  if (!module || dlclose(module) != 0) return host::Fail(ERROR_INVALID_HANDLE);
  return true;
}

std::string LastLoadError() { return tLoadError; }

bool GetVersionExA(OSVERSIONINFOA& info) {
  info.dwMajorVersion = 5;
  info.dwMinorVersion = 1;
  info.dwBuildNumber = 2600;
  info.dwPlatformId = VER_PLATFORM_WIN32_NT;
  return true;
}

unsigned GetDriveTypeA(std::string_view) { return DRIVE_FIXED; }

bool GetVolumeLabel(std::string_view, std::string& label) {
  label.clear();
  return host::Fail(ERROR_NOT_SUPPORTED);
}

bool RegSaveKey(std::string_view, std::string_view) { return host::Fail(ERROR_NOT_SUPPORTED); }

unsigned GetProcessAffinityCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // If the mask cannot be read, one processor is assumed.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace win
