/*
 * Message tables built into the library are listed in ModuleResources and found by type and name
 * without regard to case. GetResourceString keeps one TS_StringResource per table name for the
 * rest of the process, opening it on first use. Each GetString locks the table (takes its data
 * pointer), scans its records, copies the text and unlocks. A record is a little-endian 16-bit id,
 * a length byte and that many characters, the next record following at once; an id of 0 ends the
 * table.
 */
#include "zip/kpStrRes.h"

#include <map>
#include <memory>

#include "platform/CodePages.h"

namespace kp {

using namespace vcl;

extern const uint8_t S_Stream_Data[];
extern const uint32_t S_Stream_Size;

namespace {

const TModuleResource ModuleResources[] = {
    {"S_StringTable", "S_Stream", S_Stream_Data, S_Stream_Size},
};

// The three texts of the library's ordinary string table this unit uses.
const char* const SCannotLoadResource = "Cannot load string resource";
const char* const SCannotLockResource = "Cannot lock string resource";

// Orders names with AnsiCompareText, so names differing only in case share one cache entry.
struct CaseBlindLess {
  bool operator()(const AnsiString& A, const AnsiString& B) const {
    return win::AnsiCompareText(A, B) < 0;
  }
};

// One open table per name, kept until the process ends.
std::map<AnsiString, std::unique_ptr<TS_StringResource>, CaseBlindLess>& ResourceCache() {
  static std::map<AnsiString, std::unique_ptr<TS_StringResource>, CaseBlindLess> cache;
  return cache;
}

}  // namespace

const TModuleResource* FindModuleResource(const char* Type, const char* Name) {
  for (const TModuleResource& r : ModuleResources)
    if (win::AnsiSameText(r.Type, Type) && win::AnsiSameText(r.Name, Name)) return &r;
  return nullptr;
}

TS_StringResource::TS_StringResource(const AnsiString& Name) { OpenTable(Name); }

TS_StringResource::~TS_StringResource() { CloseTable(); }

// Opening keeps only the resource found; its data pointer is taken by LockTable for each lookup
// and cleared afterwards.
void TS_StringResource::OpenTable(const AnsiString& Name) {
  const TModuleResource* found = FindModuleResource("S_StringTable", Name.c_str());
  if (found == nullptr) throw Exception(Format("No such string resource: %s", Name.c_str()));
  if (found->Data == nullptr) throw EOutOfResources(SCannotLoadResource);
  FResHandle = found;
}

void TS_StringResource::CloseTable() {
  if (FResData != nullptr) UnlockTable();
  FResHandle = nullptr;
}

void TS_StringResource::LockTable() {
  if (FResHandle == nullptr || FResHandle->Data == nullptr) throw EOutOfResources(SCannotLockResource);
  FResData = FResHandle->Data;
}

void TS_StringResource::UnlockTable() { FResData = nullptr; }

const TStringTableEntry* TS_StringResource::NextEntry(const TStringTableEntry* Entry) {
  const auto* raw = reinterpret_cast<const uint8_t*>(Entry);
  return reinterpret_cast<const TStringTableEntry*>(raw + 3 + raw[2]);
}

const TStringTableEntry* TS_StringResource::FindEntry(int Id) {
  if (FResData == nullptr) return nullptr;
  const uint8_t* end = FResData + FResHandle->Size;
  const uint8_t* p = FResData;
  // Each record is read only where its three header bytes and its text lie in
  // the table, whatever the table holds.
  while (end - p >= 3) {
    // The bytes 03 00 05 h e l l o hold id 3 with the text "hello", and the next record starts 8
    // bytes on; the id is signed, so one above 32767 reads as negative.
    int16_t id = static_cast<int16_t>(p[0] | (p[1] << 8));
    if (id == 0) return nullptr;
    // A record whose text would run past the table's end is neither returned nor stepped over.
    if (end - p < 3 + p[2]) return nullptr;
    if (id == Id) return reinterpret_cast<const TStringTableEntry*>(p);
    p = reinterpret_cast<const uint8_t*>(NextEntry(reinterpret_cast<const TStringTableEntry*>(p)));
  }
  return nullptr;
}

void TS_StringResource::GetString(int Id, AnsiString& Text) {
  LockTable();
  try {
    const TStringTableEntry* entry = FindEntry(Id);
    if (entry == nullptr) {
      Text.clear();
    } else {
      const auto* raw = reinterpret_cast<const uint8_t*>(entry);
      // The text in the table has no terminating NUL; its length byte alone bounds the copy.
      Text.assign(reinterpret_cast<const char*>(raw + 3), raw[2]);
    }
  } catch (...) {
    // The table is unlocked on every path, and the exception is passed on unchanged.
    UnlockTable();
    throw;
  }
  UnlockTable();
}

void GetResourceString(const AnsiString& Name, int Id, AnsiString& Text) {
  auto& cache = ResourceCache();
  auto it = cache.find(Name);
  // The table is built before emplace runs, so when its constructor raises nothing is cached and
  // the next call tries to open it again.
  if (it == cache.end()) it = cache.emplace(Name, std::make_unique<TS_StringResource>(Name)).first;
  it->second->GetString(Id, Text);
}

}  // namespace kp
