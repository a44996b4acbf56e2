/*
 * Finds and loads the plug-in: DefaultPluginPath prefers the library beside the program, and
 * TPluginLibrary resolves Load and UnLoad when constructed, keeping a message in FError instead of
 * throwing, and closes the handle when destroyed.
 */
#include "host/PluginLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include "platform/Paths.h"

namespace host {

std::string DefaultPluginPath() {
  const std::string dir = win::ProgramDirectory();
  const std::string beside = dir + "/UpDate.so";
  const std::string installed = dir + "/../lib/mirsal-station/UpDate.so";
  // When neither exists the error names the first place, where a developer looks.
  if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) return installed;
  return beside;
}

TPluginLibrary::TPluginLibrary(const std::string& Path) {
  // RTLD_NOW resolves every symbol at load, so a missing dependency fails here, not at the first
  // call.
  FHandle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!FHandle) {
    const char* e = dlerror();
    FError = e ? e : "cannot load " + Path;
    return;
  }
  FLoad = reinterpret_cast<void (*)(int32_t)>(dlsym(FHandle, "Load"));
  FUnLoad = reinterpret_cast<void (*)()>(dlsym(FHandle, "UnLoad"));
  if (!Loaded()) FError = Path + " does not export Load and UnLoad";
}

TPluginLibrary::~TPluginLibrary() {
  if (FHandle) dlclose(FHandle);
}

}  // namespace host
