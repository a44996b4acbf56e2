#pragma once
// Loading the 7-Zip library, shared by the writer and the archive check: the
// plain name "7za.dll" (the system's 7z.so here), its CreateObject, the BSTR
// allocator, and a check that it lays out its interfaces as this program does.
#include "platform/WinTypes.h"
#include "sevenzip/SevenZipIntf.h"

namespace sevenzip {

// The loaded library and the exports we call.
struct TLibraryExports {
  win::HMODULE Handle = nullptr;
  TCreateObjectFunc CreateObject = nullptr;
  TBstrFunctions Bstr;
};

// The message of a library that cannot be loaded or lacks CreateObject.
extern const char* const kLibraryNotFound;

// Loads the library. Raises Exception when it is missing or lacks CreateObject
// (kLibraryNotFound), or is of another layout; nothing stays loaded then.
TLibraryExports LoadSevenZipExports();

}  // namespace sevenzip
