#pragma once
// TIniFile: a Windows profile (INI) file. Sections and keys are found without
// regard to case; a write changes only its own line (or adds it) and keeps every
// other byte; new lines end with CR LF; content is CP1251. A file that cannot
// be read reads as empty, but is never written over (the write raises). Each write replaces
// the file atomically (temporary file beside it, flushed, renamed over it);
// between BeginUpdate and EndUpdate the writes are collected and the file is
// replaced once, so that a group of writes lands whole or not at all.
#include <memory>
#include <vector>

#include "rtl/StringList.h"

namespace vcl {

class VCL_API TIniFile : public TObject {
 public:
  explicit TIniFile(const AnsiString& FileName);  // a Windows path; the file need not exist
  const AnsiString& FileName() const { return FFileName; }

  AnsiString ReadString(const AnsiString& Section, const AnsiString& Ident,
                        const AnsiString& Default) const;
  // Decimal, or hexadecimal with "$" or "0x"; anything else gives Default.
  int32_t ReadInteger(const AnsiString& Section, const AnsiString& Ident, int32_t Default) const;
  // Stored as an integer: 0 false, any other integer true.
  bool ReadBool(const AnsiString& Section, const AnsiString& Ident, bool Default) const;
  // Raise EIniFileException-like Exception when the file cannot be written.
  void WriteString(const AnsiString& Section, const AnsiString& Ident, const AnsiString& Value);
  void WriteInteger(const AnsiString& Section, const AnsiString& Ident, int32_t Value);
  void WriteBool(const AnsiString& Section, const AnsiString& Ident, bool Value);

  void ReadSection(const AnsiString& Section, TStrings* Strings) const;        // key names
  void ReadSections(TStrings* Strings) const;                                   // section names
  void ReadSectionValues(const AnsiString& Section, TStrings* Strings) const;  // "key=value"
  bool SectionExists(const AnsiString& Section) const;  // a section holding at least one key
  bool ValueExists(const AnsiString& Section, const AnsiString& Ident) const;
  void EraseSection(const AnsiString& Section);
  void DeleteKey(const AnsiString& Section, const AnsiString& Ident);

  // Batch mode. From BeginUpdate on, writes, key deletions and section erasures
  // are only collected (reads see them). EndUpdate applies them in order to the
  // file as it is then, which gives the very bytes the same calls would have
  // given one by one, and replaces the file once; when that fails it raises as
  // a write does and the collected changes are dropped. Calls nest: the
  // outermost EndUpdate applies. CancelUpdate, or freeing the object before
  // EndUpdate, drops the collected changes and leaves the file as it was.
  // BeginUpdate raises, collecting nothing, when the file is there but cannot
  // be read.
  void BeginUpdate();
  void EndUpdate();
  void CancelUpdate();
  bool Updating() const { return FUpdateCount > 0; }

 private:
  struct TEdit {
    enum TKind { ekWrite, ekDeleteKey, ekEraseSection } Kind;
    AnsiString Section, Ident, Value;
  };
  struct TProfile;
  // Applies Edit now, or collects it in batch mode.
  void Edit(TEdit Edit);
  // Edits P as the call would edit the file; false when nothing changed.
  static bool Apply(TProfile& P, const TEdit& E);
  // The file's lines with the collected changes applied.
  TProfile CurrentProfile() const;

  AnsiString FFileName;
  int FUpdateCount = 0;
  std::vector<TEdit> FPending;
};

// TMemIniFile: the file read once, when made, with the keys of each section at
// hand; reads come from memory and do not see later changes of the file. For a
// file read key by key many times over, such as a package's manifest. Keys are
// found as TIniFile finds them; absent or unreadable, the file reads as empty.
class VCL_API TMemIniFile : public TObject {
 public:
  explicit TMemIniFile(const AnsiString& FileName);  // a Windows path
  ~TMemIniFile() override;

  AnsiString ReadString(const AnsiString& Section, const AnsiString& Ident,
                        const AnsiString& Default) const;
  int32_t ReadInteger(const AnsiString& Section, const AnsiString& Ident, int32_t Default) const;
  bool ReadBool(const AnsiString& Section, const AnsiString& Ident, bool Default) const;
  void ReadSection(const AnsiString& Section, TStrings* Strings) const;  // key names

 private:
  struct TData;
  std::unique_ptr<TData> F;
};

}  // namespace vcl
