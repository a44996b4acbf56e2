#pragma once
// Shared by the decode-ahead tests: an archive extracted twice, decoding
// ahead (with every file it may made ahead) and in place, and the two
// outcomes compared.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/zip/ExtractTestSupport.h"
#include "zip/ExtractDecodeAhead.h"

namespace extract_test {

// Records the message handling too, as a line in the log.
class TMessageUI : public TRecordingUI {
 public:
  explicit TMessageUI(std::vector<std::string>& Log) : FLog(Log) {}
  void ProcessMessages() override { FLog.push_back("messages"); }

 private:
  std::vector<std::string>& FLog;
};

struct TOutcome {
  std::string Result;  // the count, or the error's message
  int Replayed = 0;    // entries that came from the thread
  int Named = 0;       // of them, files made ahead
  std::vector<std::string> Log;
  std::vector<std::string> Boxes;
  std::map<std::string, std::string> Files;
  // Each file's mode and time, to the nanosecond; "written" for a time not
  // set from the entry (a file the test wrote, or one an error left), which
  // is its last change's.
  std::map<std::string, std::string> Stats;
};

class DecodeAheadTest : public ExtractTest {
 protected:
  ~DecodeAheadTest() override {
    kp::TDecodeAhead::Enabled = true;
    kp::TDecodeAhead::MakeFiles = kp::TDecodeAhead::TMakeFiles::WhenAhead;
  }

  // Extracts Archive into a fresh out/ with every event logged; Setup
  // changes the component or the destination first.
  TOutcome Extract(const std::string& Archive, bool Ahead, const std::function<void()>& Setup = {}) {
    kp::TDecodeAhead::Enabled = Ahead;
    kp::TDecodeAhead::MakeFiles = Ahead ? kp::TDecodeAhead::TMakeFiles::Always : kp::TDecodeAhead::TMakeFiles::Never;
    Sh("rm -rf out && mkdir out");
    Log.clear();
    TMessageUI ui(Log);
    SetZipUI(&ui);
    Zip = std::make_unique<TVCLUnZip>(nullptr);
    Zip->SetDoProcessMessages(true);
    Zip->SetDestDir("C:\\out");
    Open(Archive);
    Zip->SetDoAll(true);
    Zip->SetRecreateDirs(true);
    LogEvents();
    Zip->OnFilePercentDone = [this](TObject*, int P) { Log.push_back("file% " + std::to_string(P)); };
    Zip->OnTotalPercentDone = [this](TObject*, int P) { Log.push_back("total% " + std::to_string(P)); };
    Zip->OnBadCRC = [this](TObject*, int Calculated, int Stored, int I) {
      Log.push_back("badcrc " + std::to_string(I) + " " + std::to_string(Calculated) + " " + std::to_string(Stored));
    };
    if (Setup) Setup();
    TOutcome outcome;
    const int replayedBefore = kp::TDecodeAhead::Replayed, namedBefore = kp::TDecodeAhead::FilesNamed;
    try {
      outcome.Result = std::to_string(Zip->UnZip());
    } catch (const vcl::Exception& e) {
      outcome.Result = e.Message();
    }
    outcome.Replayed = kp::TDecodeAhead::Replayed - replayedBefore;
    outcome.Named = kp::TDecodeAhead::FilesNamed - namedBefore;
    outcome.Log = Log;
    outcome.Boxes = ui.Boxes;
    SetZipUI(&UI);
    namespace fs = std::filesystem;
    for (const auto& f : fs::recursive_directory_iterator(Drive.Host("out"))) {
      if (!f.is_regular_file()) continue;
      const std::string name = fs::relative(f.path(), Drive.Host("out")).string();
      outcome.Files[name] = testing_support::ReadHostFile(f.path());
      struct stat st {};
      stat(f.path().c_str(), &st);
      outcome.Stats[name] =
          (st.st_mtim.tv_sec == st.st_ctim.tv_sec && st.st_mtim.tv_nsec == st.st_ctim.tv_nsec
               ? "written"
               : std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec)) +
          " " + std::to_string(st.st_mode & 07777);
    }
    return outcome;
  }

  // Replayed: how many entries must come from the thread, so that the two
  // runs cannot agree by both decoding in place.
  // Returns the outcome of decoding ahead.
  TOutcome ExpectAlike(const std::string& Archive, int Replayed, const std::function<void()>& Setup = {}) {
    const TOutcome inPlace = Extract(Archive, false, Setup);
    const TOutcome ahead = Extract(Archive, true, Setup);
    EXPECT_EQ(inPlace.Replayed, 0);
    EXPECT_EQ(inPlace.Named, 0);
    EXPECT_EQ(ahead.Replayed, Replayed);
    EXPECT_EQ(ahead.Result, inPlace.Result);
    EXPECT_EQ(ahead.Log, inPlace.Log);
    EXPECT_EQ(ahead.Boxes, inPlace.Boxes);
    EXPECT_TRUE(ahead.Files == inPlace.Files);
    EXPECT_EQ(ahead.Stats, inPlace.Stats);
    return ahead;
  }
};

}  // namespace extract_test
