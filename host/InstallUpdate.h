#pragma once
// station-host install-update PACKAGE: installs an update package from the
// command line the way an operator does it, through the scripted operator:
// a click on the plug-in's install item, the open dialog answered with PACKAGE.
#include <string>

namespace host {

// Runs the install on the loaded plug-in (headless) and prints its final
// message (UTF-8) on standard output; boxes shown before it go to standard
// error. 0 when the package was queued or placed, 1 after an error or a
// "not installed" message, or when the command could not be reached.
int InstallUpdate(const std::string& Package);

}  // namespace host
