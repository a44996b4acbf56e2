#pragma once
// TSevenZipCheck: proves that a 7z archive can be opened and read back. It
// opens the archive through the same 7-Zip library that wrote it, with the
// password, and tests every entry's data and CRC without writing a file.
// One thread at a time uses an instance; OnEntry runs on that thread.
#include <functional>
#include <memory>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

namespace sevenzip {

using vcl::AnsiString;
using vcl::WideString;
using vcl::Exception;

class TSevenZipCheck {
 public:
  // Loads the library; raises Exception with the binding's load message when
  // it is missing, as TSevenZip does.
  TSevenZipCheck();
  ~TSevenZipCheck();
  TSevenZipCheck(const TSevenZipCheck&) = delete;
  TSevenZipCheck& operator=(const TSevenZipCheck&) = delete;

  // True when ArchiveName opens as 7z with Password and every entry tests
  // good; otherwise false, and Error() says why (open failure, wrong password,
  // the first bad entry). ArchiveName is a Windows path.
  bool Check(const WideString& ArchiveName, const WideString& Password);
  const AnsiString& Error() const { return FError; }
  // Entries tested and entries that failed in the last Check.
  int Tested() const { return FTested; }
  int Failed() const { return FFailed; }

  // Told of each entry once it is tested (its stored name, whether it passed).
  std::function<void(const WideString& Name, bool Ok)> OnEntry;

 private:
  struct TLibrary;
  std::unique_ptr<TLibrary> FLibrary;
  AnsiString FError;
  int FTested = 0;
  int FFailed = 0;
};

}  // namespace sevenzip
