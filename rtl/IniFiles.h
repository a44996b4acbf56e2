#pragma once
// TIniFile: a Windows profile (INI) file. Sections and keys are found without
// regard to case; a write changes only its own line (or adds it) and keeps every
// other byte; new lines end with CR LF; content is CP1251. Each write replaces
// the file atomically (temporary file beside it, flushed, renamed over it);
// between BeginUpdate and EndUpdate the writes are collected and the file is
// replaced once, so that a group of writes lands whole or not at all.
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
  void BeginUpdate();
  void EndUpdate();
  void CancelUpdate();
  bool Updating() const { return FUpdateCount > 0; }

 private:
  struct TEdit {
    enum TKind { ekWrite, ekDeleteKey, ekEraseSection } Kind;
    AnsiString Section, Ident, Value;
  };
  // Applies Edit now, or collects it in batch mode.
  void Edit(TEdit Edit);
  // Edits Bytes as the call would edit the file; false when nothing changed.
  static bool Apply(std::string& Bytes, const TEdit& E);
  // The file's bytes with the collected changes applied.
  std::string CurrentBytes() const;

  AnsiString FFileName;
  int FUpdateCount = 0;
  std::vector<TEdit> FPending;
};

}  // namespace vcl
