// A recording stand-in for the 7-Zip library: its 7z "handler" writes what it
// is told (properties, item names, the password) as lines to the file named by
// $STUB_RECORD, and counts its BSTRs to check who frees them. $STUB_INTERFACE_TYPE
// sets its GetModuleProp answer; built with STUB_NO_MODULE_PROP it lacks that
// export altogether. With $STUB_READER set to a list of operation results
// ("0,3,0") it also makes a 7z reader of that many entries, which asks for the
// password and reports the results from a thread of its own.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/CodePages.h"
#include "sevenzip/SevenZipIntf.h"

using namespace sevenzip;

namespace {

// Counts the BSTRs made by StubAlloc and not yet freed, so the recorded lines show whether each
// side frees what it was given.
std::atomic<int> LiveBstrs{0};

// The file is reopened and closed for each line, so nothing stays buffered between calls. Without
// STUB_RECORD nothing is recorded.
void Record(const std::string& line) {
  const char* path = std::getenv("STUB_RECORD");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// A null string is written as "(null)", so an unset password is visible in the record.
std::string Utf8(const wchar_t* s) { return s ? win::WideToUtf8(s) : std::string("(null)"); }

BSTR StubAlloc(const wchar_t* s) {
  // Length prefix as the real allocator keeps one; the test only needs a count.
  const size_t n = std::wcslen(s);
  // The block holds n + 2 wide characters: the length slot, the n characters and the terminator.
  auto* block = static_cast<wchar_t*>(std::malloc((n + 2) * sizeof(wchar_t)));
  block[0] = static_cast<wchar_t>(n);
  std::wmemcpy(block + 1, s, n + 1);
  ++LiveBstrs;
  // The caller gets the pointer just past the length slot.
  return block + 1;
}

void StubFree(BSTR s) {
  if (!s) return;
  --LiveBstrs;
  // Steps back over the length slot to free the block that StubAlloc allocated.
  std::free(s - 1);
}

class THandler : public IOutArchive, public ISetProperties {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    // IUnknown answers with the IOutArchive base, so both ids give the same pointer.
    if (iid == IID_IUnknown || iid == IID_IOutArchive) {
      *out = static_cast<IOutArchive*>(this);
    } else if (iid == IID_ISetProperties) {
      *out = static_cast<ISetProperties*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // Each successful query adds a reference that the caller must release.
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++FRefs; }
  ULONG Release() override {
    const ULONG n = --FRefs;
    if (n == 0) {
      // The record shows that the caller dropped its last reference.
      Record("released");
      delete this;
    }
    return n;
  }

  // Writes one line with each property as name=value: UI4 values as numbers, BSTR values quoted,
  // and any other type by its vt number.
  HRESULT SetProperties(const wchar_t* const* names, const PROPVARIANT* values, uint32_t n) override {
    std::string line = "properties";
    for (uint32_t i = 0; i < n; ++i) {
      line.append(" ").append(Utf8(names[i])).append("=");
      if (values[i].vt == VT_UI4)
        line += std::to_string(values[i].ulVal);
      else if (values[i].vt == VT_BSTR)
        line.append("'").append(Utf8(values[i].bstrVal)).append("'");
      else
        line += "vt" + std::to_string(values[i].vt);
    }
    Record(line);
    return S_OK;
  }

  // Our callback's types are the caller's, unknown to the sanitizer here.
  __attribute__((no_sanitize("vptr"))) HRESULT UpdateItems(ISequentialOutStream* out, uint32_t numItems, IArchiveUpdateCallback* callback) override {
    // The live BSTR count recorded at the start and at the end brackets the strings made during
    // the update.
    Record("update " + std::to_string(numItems) + " live-bstrs " + std::to_string(LiveBstrs.load()));
    for (uint32_t i = 0; i < numItems; ++i) {
      PROPVARIANT v{};
      if (callback->GetProperty(i, kpidPath, &v) == S_OK && v.vt == VT_BSTR) {
        Record("path " + Utf8(v.bstrVal));
        StubFree(v.bstrVal);  // handed over: ours to free
      }
    }
    ICryptoGetTextPassword2* password = nullptr;
    if (callback->QueryInterface(IID_ICryptoGetTextPassword2, reinterpret_cast<void**>(&password)) == S_OK) {
      // Seeded with 7 and null, so the record shows whether the callback set both.
      int32_t defined = 7;
      BSTR text = nullptr;
      password->CryptoGetTextPassword2(&defined, &text);
      Record("password " + std::to_string(defined) + " " + Utf8(text));
      StubFree(text);
      password->Release();
    }
    uint32_t written = 0;
    // Four bytes are written, so the output is never empty.
    out->Write("stub", 4, &written);
    Record("end live-bstrs " + std::to_string(LiveBstrs.load()));
    return S_OK;
  }
  HRESULT GetFileTimeType(uint32_t* type) override {
    *type = 0;
    return S_OK;
  }

 private:
  virtual ~THandler() = default;
  std::atomic<ULONG> FRefs{0};
};

// Entries "e0", "e1", ... whose test results come from $STUB_READER.
class TReader : public IInArchive {
 public:
  // Parses comma-separated integers with atoi: "0,3,0" gives three entries with results 0, 3 and
  // 0, and an empty string gives none.
  explicit TReader(const char* results) {
    for (const char* p = results; *p;) {
      FResults.push_back(std::atoi(p));
      p = std::strchr(p, ',');
      if (!p) break;
      ++p;
    }
  }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!(iid == IID_IUnknown) && !(iid == IID_IInArchive)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IInArchive*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++FRefs; }
  ULONG Release() override {
    const ULONG n = --FRefs;
    if (n == 0) {
      Record("reader released live-bstrs " + std::to_string(LiveBstrs.load()));
      delete this;
    }
    return n;
  }

  // Keeps the stream until Close, as the real library does.
  __attribute__((no_sanitize("vptr"))) HRESULT Open(IInStream* stream, const uint64_t*, IArchiveOpenCallback* callback) override {
    FStream = stream;
    FStream->AddRef();
    ICryptoGetTextPassword* password = nullptr;
    // The password is asked for once at open, and the call's HRESULT is recorded along with the
    // text.
    if (callback->QueryInterface(IID_ICryptoGetTextPassword, reinterpret_cast<void**>(&password)) == S_OK) {
      BSTR text = nullptr;
      const HRESULT hr = password->CryptoGetTextPassword(&text);
      Record("open password " + std::to_string(hr) + " " + Utf8(text));
      StubFree(text);  // handed over: ours to free
      password->Release();
    }
    return S_OK;
  }
  __attribute__((no_sanitize("vptr"))) HRESULT Close() override {
    // Records the count left after the stub drops its own reference, which shows whether the
    // caller still holds the stream.
    if (FStream) Record("close stream-refs " + std::to_string(FStream->Release()));
    FStream = nullptr;
    return S_OK;
  }
  HRESULT GetNumberOfItems(uint32_t* n) override {
    *n = static_cast<uint32_t>(FResults.size());
    return S_OK;
  }
  HRESULT GetProperty(uint32_t index, PROPID id, PROPVARIANT* value) override {
    *value = PROPVARIANT{};
    // Paths are fresh BSTRs named "e<index>", every entry reports itself encrypted, and other
    // properties come back empty.
    if (id == kpidPath) {
      value->vt = VT_BSTR;
      const std::wstring name = std::wstring(L"e").append(std::to_wstring(index));
      value->bstrVal = StubAlloc(name.c_str());  // the caller's to free
    } else if (id == kpidEncrypted) {
      value->vt = VT_BOOL;
      value->boolVal = VARIANT_TRUE;
    }
    return S_OK;
  }
  __attribute__((no_sanitize("vptr"))) HRESULT Extract(const uint32_t*, uint32_t, int32_t testMode, IArchiveExtractCallback* callback) override {
    HRESULT result = S_OK;
    // All callbacks run on a thread of the stub's own, which is joined before Extract returns, so
    // the caller must cope with calls from another thread.
    std::thread worker([&] {
      ICryptoGetTextPassword* password = nullptr;
      if (callback->QueryInterface(IID_ICryptoGetTextPassword, reinterpret_cast<void**>(&password)) == S_OK) {
        BSTR text = nullptr;
        password->CryptoGetTextPassword(&text);
        StubFree(text);
        password->Release();
      }
      // The loop stops at the first failing HRESULT, which becomes Extract's result.
      for (uint32_t i = 0; i < FResults.size() && result == S_OK; ++i) {
        // out starts as a non-null value, so a "stream given" line appears unless GetStream clears
        // it.
        ISequentialOutStream* out = reinterpret_cast<ISequentialOutStream*>(1);
        result = callback->GetStream(i, &out, testMode ? kAskModeTest : kAskModeExtract);
        if (out) Record("stream given for " + std::to_string(i));
        if (result == S_OK) result = callback->PrepareOperation(kAskModeTest);
        if (result == S_OK) result = callback->SetOperationResult(FResults[i]);
      }
    });
    worker.join();
    Record("extract " + std::to_string(result) + " live-bstrs " + std::to_string(LiveBstrs.load()));
    return result;
  }
  HRESULT GetArchiveProperty(PROPID, PROPVARIANT* value) override {
    *value = PROPVARIANT{};
    return S_OK;
  }
  HRESULT GetNumberOfProperties(uint32_t* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetPropertyInfo(uint32_t, BSTR*, PROPID*, VARTYPE*) override { return E_NOTIMPL; }
  HRESULT GetNumberOfArchiveProperties(uint32_t* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetArchivePropertyInfo(uint32_t, BSTR*, PROPID*, VARTYPE*) override { return E_NOTIMPL; }

 private:
  virtual ~TReader() = default;
  std::atomic<ULONG> FRefs{0};
  std::vector<int32_t> FResults;
  IInStream* FStream = nullptr;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT CreateObject(const GUID* clsid, const GUID* iid, void** out) {
  // Only the 7z class is served, and a reader is made only while STUB_READER is set.
  if (!(*clsid == CLSID_CFormat7z)) return E_NOINTERFACE;
  if (*iid == IID_IInArchive) {
    const char* results = std::getenv("STUB_READER");
    if (!results) return E_NOINTERFACE;
    auto* reader = new TReader(results);
    // The reference taken here goes to the caller, who must release it.
    reader->AddRef();
    *out = static_cast<IInArchive*>(reader);
    return S_OK;
  }
  if (!(*iid == IID_IOutArchive)) return E_NOINTERFACE;
  auto* handler = new THandler;
  handler->AddRef();
  *out = static_cast<IOutArchive*>(handler);
  return S_OK;
}

#ifndef STUB_NO_MODULE_PROP
__attribute__((visibility("default"))) HRESULT GetModuleProp(PROPID id, PROPVARIANT* value) {
  // Other property ids succeed without touching the value.
  if (id != kModulePropInterfaceType) return S_OK;
  const char* type = std::getenv("STUB_INTERFACE_TYPE");
  value->vt = VT_UI4;
  // An unset STUB_INTERFACE_TYPE gives 0.
  value->ulVal = type ? static_cast<uint32_t>(std::atoi(type)) : 0;
  return S_OK;
}
#endif

// Exported so that BSTRs made and freed through the library pass through StubAlloc and StubFree
// and keep LiveBstrs balanced.
__attribute__((visibility("default"))) BSTR SysAllocString(const wchar_t* s) { return StubAlloc(s); }
__attribute__((visibility("default"))) void SysFreeString(BSTR s) { StubFree(s); }
}
