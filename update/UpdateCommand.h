#pragma once
// "Установить обновление Мирсал из файла", run on the UI thread.
#include "vcl/Dialogs.h"

namespace update {

// Asks for a package in OpenDialog, installs it and tells the operator the
// outcome in one box. True when the package's files were put in the update
// directory (queued, or placed for want of the updater); false when the
// operator chose none or nothing was installed.
bool InstallFromFile(vcl::TOpenDialog& OpenDialog);

}  // namespace update
