// libFuzzer target: an archive made of any bytes is tested (every entry
// decoded, nothing written) twice, once decoding ahead on the second thread
// and once in place; the two must not differ in any event, percentage,
// calculated CRC, count or error. (zip_extract_fuzz covers what extraction
// writes; this one the decode-ahead's bookkeeping of windows and plans.)
// The entries replayed from the thread are counted: none in place, and at
// exit some, once inputs with several good entries came (the seeds have
// them), so that two runs that both decoded in place cannot pass.
// Built by fuzz/CMakeLists.txt when the compiler is clang.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzDrive.h"
#include "zip/ExtractDecodeAhead.h"
#include "zip/VCLUnZip.h"
#include "zip/ZipUI.h"

using namespace kp;

namespace {

// Answers every box with its first button, and notes it.
class TLoggingUI : public TZipUI {
 public:
  void ProcessMessages() override {}
  void SetBusyCursor(bool) override {}
  int MessageBox(const AnsiString& Text, const AnsiString& Caption, unsigned Flags) override {
    if (Log) Log->push_back("box " + Caption + ": " + Text);
    return (Flags & 0x0F) == MB_YESNO ? IDYES : IDOK;
  }
  std::vector<std::string>* Log = nullptr;
};

// Across the run: entries replayed from the thread, and inputs of which the
// in-place run ended two entries or more.
struct TReplayCount {
  int Replayed = 0;
  int Chains = 0;
  ~TReplayCount() {
    std::fprintf(stderr, "decode_ahead_fuzz: %d entries replayed, %d archives with several good entries\n",
                 Replayed, Chains);
    if (Chains >= 3 && Replayed == 0) {
      std::fprintf(stderr, "decode_ahead_fuzz: %d archives with several good entries, none replayed\n", Chains);
      std::abort();
    }
  }
} Count;

std::vector<std::string> TestAll(bool Ahead) {
  static TLoggingUI ui;
  SetZipUI(&ui);
  std::vector<std::string> log;
  ui.Log = &log;
  TDecodeAhead::Enabled = Ahead;
  TDecodeAhead::OneProcessor = false;
  TVCLUnZip z(nullptr);
  z.SetDoProcessMessages(false);
  z.SetZipName("C:\\fuzz.zip");
  z.SetDoAll(true);
  z.SetTestOnly(true);
  z.SetPassword("pw");
  z.OnStartUnZip = [&](TObject*, int I, const AnsiString&, bool&) { log.push_back("start " + std::to_string(I)); };
  z.OnEndUnZip = [&](TObject*, int I, const AnsiString&) { log.push_back("end " + std::to_string(I)); };
  z.OnBadCRC = [&](TObject*, int Calculated, int, int I) {
    log.push_back("badcrc " + std::to_string(I) + " " + std::to_string(Calculated));
  };
  z.OnSkippingFile = [&](TObject*, TSkipReason R, const AnsiString&, int I) {
    log.push_back("skip " + std::to_string(R) + " " + std::to_string(I));
  };
  z.OnFilePercentDone = [&](TObject*, int P) { log.push_back("file% " + std::to_string(P)); };
  try {
    log.push_back("count " + std::to_string(z.UnZip()));
  } catch (const vcl::Exception& e) {
    log.push_back("error " + e.Message());
  }
  ui.Log = nullptr;
  return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FILE* f = std::fopen((FuzzDriveC() + "/fuzz.zip").c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(Data, 1, Size, f);
  std::fclose(f);
  const int before = TDecodeAhead::Replayed;
  const std::vector<std::string> ahead = TestAll(true);
  const int replayed = TDecodeAhead::Replayed - before;
  const std::vector<std::string> inPlace = TestAll(false);
  if (ahead != inPlace || TDecodeAhead::Replayed - before != replayed) std::abort();
  Count.Replayed += replayed;
  if (std::count_if(inPlace.begin(), inPlace.end(), [](const std::string& L) { return L.rfind("end ", 0) == 0; }) >= 2)
    ++Count.Chains;
  return 0;
}
