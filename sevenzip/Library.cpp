/*
 * Loads the library by name, looks up three exports and checks them with the library's reported
 * interface layout before returning. When any step fails, the library is freed and the exception
 * passes on, so a caller either gets the complete set or nothing stays loaded.
 */
#include "sevenzip/Library.h"

#include "platform/System.h"
#include "rtl/Exceptions.h"

namespace sevenzip {

using vcl::Exception;
using vcl::Format;

// The same text serves a missing library and a missing CreateObject.
const char* const kLibraryNotFound =
    "Could not load CreateObject function from 7za.dll\r\nPerhaps 7za.dll not found";

namespace {

// CreateObject is checked first, so its absence gives kLibraryNotFound rather than a layout
// message.
void CheckExports(const TLibraryExports& Lib) {
  if (!Lib.CreateObject) throw Exception(kLibraryNotFound);
  // Calling through a vtable of another shape would crash somewhere inside the
  // library; ask how it lays out IUnknown and refuse anything but plain slots.
  auto getModuleProp =
      reinterpret_cast<TGetModulePropFunc>(win::GetProcAddress(Lib.Handle, "GetModuleProp"));
  if (!getModuleProp)
    throw Exception(
        "7za.dll does not tell its interface layout (no GetModuleProp export); "
        "refusing to use it");
  // Zero-initialised, so a call that fills nothing leaves vt at VT_EMPTY and the message shows
  // type 0.
  PROPVARIANT layout{};
  const HRESULT hr = getModuleProp(kModulePropInterfaceType, &layout);
  // Example: result S_OK, type 19, value 1 is still refused; the value is printed only when the
  // type is VT_UI4.
  if (hr != S_OK || layout.vt != VT_UI4 || layout.ulVal != kInterfaceTypeNoVirtualDestructor)
    throw Exception(
        Format("7za.dll lays out its interfaces differently from this program (interface type: "
               "result 0x%08X, type %u, value %u; expected type 19, value 0); refusing to use it",
               static_cast<unsigned>(hr), static_cast<unsigned>(layout.vt),
               layout.vt == VT_UI4 ? static_cast<unsigned>(layout.ulVal) : 0u));
  // Strings the library frees must come from its allocator, so both functions are required.
  if (!Lib.Bstr.Alloc || !Lib.Bstr.Free)
    throw Exception("7za.dll lacks the SysAllocString/SysFreeString exports; refusing to use it");
}

}  // namespace

TLibraryExports LoadSevenZipExports() {
  TLibraryExports lib;
  lib.Handle = win::LoadLibraryA("7za.dll");
  if (!lib.Handle) throw Exception(kLibraryNotFound);
  lib.CreateObject =
      reinterpret_cast<TCreateObjectFunc>(win::GetProcAddress(lib.Handle, "CreateObject"));
  lib.Bstr.Alloc =
      reinterpret_cast<TSysAllocStringFunc>(win::GetProcAddress(lib.Handle, "SysAllocString"));
  lib.Bstr.Free =
      reinterpret_cast<TSysFreeStringFunc>(win::GetProcAddress(lib.Handle, "SysFreeString"));
  try {
    CheckExports(lib);
  } catch (...) {
    // Freed before rethrowing so nothing stays loaded.
    win::FreeLibrary(lib.Handle);
    throw;
  }
  return lib;
}

}  // namespace sevenzip
