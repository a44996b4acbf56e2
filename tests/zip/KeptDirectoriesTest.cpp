// One extraction keeps the directories of the entry before open for the next:
// a directory replaced meanwhile (by a link, or by another directory) must be
// seen, a second extraction must open everything anew, and names must still
// be matched without regard to case, also names the same extraction made.
#include <sys/stat.h>

#include <functional>

#include "tests/zip/ExtractTestSupport.h"

namespace extract_test {

using namespace kp;
using namespace vcl;

namespace {

class KeptDirectories : public ExtractTest {
 protected:
  // a/x, a/y and b.txt as zip packs them (no directory entries), holding Text.
  void PackAB(const std::string& Archive, const std::string& Text) {
    Sh("rm -rf src && mkdir -p src/a && cd src && printf '" + Text + "' > a/x && printf '" + Text +
       "' > a/y && printf '" + Text + "' > b.txt && zip -q -D ../" + Archive + " a/x a/y b.txt");
  }
  void ExtractAll(const std::string& Archive, TUZOverwriteMode Mode = Always) {
    Open(Archive);
    Zip->SetDoAll(true);
    Zip->SetRecreateDirs(true);
    Zip->SetOverwriteMode(Mode);
  }
  void RecordSkips() {
    Zip->OnSkippingFile = [this](TObject*, TSkipReason R, const AnsiString& F, int) {
      Skipped.push_back(std::to_string(R) + " " + (R == srFileOpenError ? Zip->SkipMessage() : F));
    };
  }
  // Everything under elsewhere/ with its content.
  std::string Elsewhere() {
    std::string listing;
    RunCommand("cd '" + Drive.Root() + "' && mkdir -p elsewhere && cd elsewhere && "
               "find . -type f | sort | while read f; do echo \"$f: $(cat \"$f\")\"; done",
               &listing);
    return listing;
  }
  std::vector<std::string> Skipped;
};

const char* const LinkRefusal = "\"a/y\" not extracted: a symbolic link in the destination stands in its way";

TEST_F(KeptDirectories, ADirectoryReplacedDuringTheExtractionIsSeenBeforeTheNextEntryUsesIt) {
  // Between a/x and a/y an event replaces out/a; a/y must land in whatever
  // real directory now stands at out/a, or be refused, never follow a link.
  const struct {
    const char* What;
    bool AtStartOfY;  // in OnStartUnZip of a/y (its directories already made), else in OnEndUnZip of a/x
    const char* Replace;
    int Extracted;
    std::vector<std::string> Skipped;
    const char* Elsewhere;  // elsewhere/ afterwards
    bool YInOut;            // out/a/y holds the entry
  } cases[] = {
      {"moved outside, a link in its place", false, "mv out/a elsewhere/a && ln -s ../elsewhere/a out/a", 2,
       {std::to_string(srFileOpenError) + " " + LinkRefusal}, "./a/x: one\n", false},
      {"the same, after a/y's directories were made", true, "mv out/a elsewhere/a && ln -s ../elsewhere/a out/a",
       2, {std::to_string(srFileOpenError) + " " + LinkRefusal}, "./a/x: one\n", false},
      {"a link to a directory outside, the old one gone", true,
       "rm -rf out/a && mkdir -p elsewhere/t && ln -s ../elsewhere/t out/a", 2,
       {std::to_string(srFileOpenError) + " " + LinkRefusal}, "", false},
      {"removed and made again", false, "rm -rf out/a && mkdir out/a", 3, {}, "", true},
      {"moved outside, a new directory in its place", true, "mv out/a elsewhere/a && mkdir out/a", 3, {},
       "./a/x: one\n", true},
      {"the destination itself removed and made again", false, "rm -rf out && mkdir out", 3, {}, "", true},
  };
  PackAB("ab.zip", "one");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Sh("rm -rf out elsewhere && mkdir elsewhere");
    Skipped.clear();
    ExtractAll("ab.zip");
    RecordSkips();
    const std::string replace = c.Replace;
    auto hook = [this, replace](const AnsiString& F, const char* Name) {
      if (F.size() >= 3 && F.compare(F.size() - 3, 3, Name) == 0) Sh(replace);
    };
    Zip->OnStartUnZip = [&](TObject*, int, const AnsiString& F, bool&) {
      if (c.AtStartOfY) hook(F, "a\\y");
    };
    Zip->OnEndUnZip = [&](TObject*, int, const AnsiString& F) {
      if (!c.AtStartOfY) hook(F, "a\\x");
    };
    EXPECT_EQ(Zip->UnZip(), c.Extracted);
    EXPECT_EQ(Skipped, c.Skipped);
    EXPECT_EQ(Elsewhere(), c.Elsewhere);
    EXPECT_EQ(OutExists("a/y") && Out("a/y") == "one", c.YInOut);
    EXPECT_EQ(Out("b.txt"), "one");
  }
}

TEST_F(KeptDirectories, TheNextExtractionOpensEveryDirectoryAnew) {
  // The same component extracts one.zip, then (after the change) two.zip.
  const struct {
    const char* What;
    const char* Change;
    int Extracted;  // of two.zip
    const char* Elsewhere;
    const char* A;  // out/a/x afterwards (through the planted link: the file outside)
  } cases[] = {
      {"nothing changed", "true", 3, "", "two"},
      {"a removed and made again", "rm -rf out/a && mkdir out/a", 3, "", "two"},
      {"the destination removed and made again", "rm -rf out && mkdir out", 3, "", "two"},
      {"the destination removed", "rm -rf out", 3, "", "two"},
      {"a moved outside, a link in its place", "mv out/a elsewhere/a && ln -s ../elsewhere/a out/a", 1,
       "./a/x: one\n./a/y: one\n", "one"},
  };
  PackAB("one.zip", "one");
  PackAB("two.zip", "two");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Sh("rm -rf out elsewhere && mkdir elsewhere");
    ExtractAll("one.zip");
    ASSERT_EQ(Zip->UnZip(), 3);
    Sh(c.Change);
    ExtractAll("two.zip");
    EXPECT_EQ(Zip->UnZip(), c.Extracted);
    EXPECT_EQ(Elsewhere(), c.Elsewhere);
    EXPECT_EQ(Out("a/x"), c.A);
    EXPECT_EQ(Out("b.txt"), "two");
  }
}

TEST_F(KeptDirectories, NamesAreMatchedWithoutRegardToCase) {
  // Docs/Readme.TXT stands in out/ before; the archive holds docs/README.txt,
  // docs/new.txt, then Same.txt and SAME.TXT (one name to Windows: the second
  // is the first, made by the same extraction a moment before).
  Sh("mkdir -p src/docs && cd src && printf new > docs/README.txt && printf n > docs/new.txt && "
     "printf 1 > Same.txt && printf 2 > SAME.TXT && zip -q -D ../c.zip docs/README.txt docs/new.txt Same.txt SAME.TXT");
  const struct {
    TUZOverwriteMode Mode;
    int Extracted;
    const char* Readme;  // out/Docs/Readme.TXT afterwards
    const char* Same;    // out/Same.txt afterwards
    std::vector<std::string> Skipped;
  } cases[] = {
      {Always, 4, "new", "2", {}},
      {Never, 2, "old", "1",
       {std::to_string(srNoOverwrite) + " docs\\README.txt", std::to_string(srNoOverwrite) + " SAME.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    Sh("rm -rf out && mkdir -p out/Docs && printf old > out/Docs/Readme.TXT");
    Skipped.clear();
    ExtractAll("c.zip", c.Mode);
    RecordSkips();
    EXPECT_EQ(Zip->UnZip(), c.Extracted);
    EXPECT_EQ(Skipped, c.Skipped);
    std::string listing;
    RunCommand("cd '" + Drive.Host("out") + "' && find . -type f | sort", &listing);
    EXPECT_EQ(listing, "./Docs/Readme.TXT\n./Docs/new.txt\n./Same.txt\n");
    EXPECT_EQ(Out("Docs/Readme.TXT"), c.Readme);
    EXPECT_EQ(Out("Same.txt"), c.Same);
  }
}

TEST_F(KeptDirectories, WhatAppearsInTheFilesPlaceAfterTheLookIsTreatedAsExisting) {
  // An event puts something at out/a/y after a/x's extraction looked at out/a
  // and before a/y is made: it is replaced as any existing entry would be.
  const struct {
    const char* What;
    const char* Plant;
  } cases[] = {
      {"a link to a file outside", "ln -s ../../elsewhere/t out/a/y"},
      {"a dangling link", "ln -s ../../elsewhere/new out/a/y"},
      {"a file", "printf old > out/a/y"},
      {"a second name of a file outside", "ln elsewhere/t out/a/y"},
  };
  PackAB("ab.zip", "one");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Sh("rm -rf out elsewhere && mkdir elsewhere && printf keep > elsewhere/t");
    Skipped.clear();
    ExtractAll("ab.zip");
    RecordSkips();
    const std::string plant = c.Plant;
    Zip->OnStartUnZip = [&](TObject*, int, const AnsiString& F, bool&) {
      if (F.size() >= 3 && F.compare(F.size() - 3, 3, "a\\y") == 0) Sh(plant);
    };
    EXPECT_EQ(Zip->UnZip(), 3);
    EXPECT_EQ(Skipped, std::vector<std::string>{});
    EXPECT_EQ(Elsewhere(), "./t: keep\n");
    struct stat st;
    ASSERT_EQ(lstat(Drive.Host("out/a/y").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1);
    EXPECT_EQ(Out("a/y"), "one");
  }
}

}  // namespace
}  // namespace extract_test
