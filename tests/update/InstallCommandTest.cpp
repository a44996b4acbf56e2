// The install command in-process, driven by the scripted operator: packages
// made by zip -P, the queue judged by configparser and by its bytes, the
// station tree by what is on disk afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/CodePages.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/Paths.h"
#include "plugin/tmpClass.h"
#include "resources/PackageDialog.h"
#include "tests/support/TempDrive.h"
#include "tests/update/UpdateTestSupport.h"
#include "vcl/Application.h"
#include "vcl/Operator.h"

using namespace vcl;
using testing_support::TempDrive;
using update_test::CorruptEntry;
using update_test::MakePackage;
using update_test::ReadQueue;

namespace {

// The texts the operator must see, written here in UTF-8 on purpose: they are
// checked byte for byte after conversion to CP1251.
AnsiString Ansi(const std::string& utf8) {
  return win::Utf8ToAnsi(utf8);
}
AnsiString Queued(int n) {
  return Ansi("Выбранное обновление содержало " + std::to_string(n) +
              " файлов и добавлено в очередь.\r\n\r\nПерезапустите Мирсал чтобы обновление "
              "вступило в силу!");
}
AnsiString Placed(int n) {
  return Ansi("Выбранное обновление содержало " + std::to_string(n) +
              " файлов и помещено по пути C:\\KORA\\UpDate\\.\r\n\r\n"
              "У Вас нет приложения установки обновлений (MirsalUpdate.exe)!\r\n"
              "Обновление не установится автоматически!");
}
const AnsiString kError = Ansi("Ошибка при обновлении: \r\n");
const AnsiString kDamaged = Ansi(
    "Обновление не установлено: файл обновления поврежден или не подходит для этой станции.\r\n");
const AnsiString kNothing =
    Ansi("Обновление не установлено: в файле обновления нет файлов для установки.");
const AnsiString kBadEntry = Ansi(": не подходит пароль или содержимое повреждено");
const AnsiString kDeclined =
    Ansi("Обновление не установлено: Вы отказались заменить уже извлеченный файл.\r\n");
const AnsiString kNotReplaced = Ansi(": уже извлеченный файл не заменен");
const AnsiString kRunning = Ansi(
    "Обновление не установлено: сейчас устанавливается другое обновление. Дождитесь его окончания "
    "и повторите.");
const AnsiString kReserved = Ansi(": имя служебного файла установки, файл пропущен");

// "p3.Ov9" from "p" and 3; appended, not added up: GCC's -O3 warns falsely
// (-Wrestrict) on "..." + string chains.
std::string PackageName(const char* prefix, int n) {
  return std::string(prefix).append(std::to_string(n)).append(".Ov9");
}

const char kQueue[] = "KORA/Update/MirsalUpdate.ini";
const char kExtractDir[] = "KORA/Update/AUTO";
const char kStrayManifest[] = "KORA/Update/FILES.ini";

// A queue left by earlier installs: a comment, LF line ends, an entry this
// package replaces and one it leaves alone.
const char kOldQueue[] =
    "; filled by the installer, emptied by MirsalUpdate.exe\n"
    "[FILES]\n"
    "old.exe=\n"
    "a.exe=\n"
    "\n"
    "[old.exe]\n"
    "CDir=C:\\KORA\\Old\n"
    "Execute=1\n"
    "\n"
    "[a.exe]\n"
    "CDir=C:\\KORA\\Was\n"
    "SDir=<none>\n"
    "MDir=<none>\n"
    "Execute=5\n"
    "Params=5\n";

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Operator()->Reset();
    FState.FOpenDialog = std::make_unique<TOpenDialog>(nullptr);
    FState.FOpenDialog->Filter = plugin::SPackageFilter;
    FState.FOpenDialog->DefaultExt = plugin::SPackageExt;
  }
  void TearDown() override { Application->Operator()->Reset(); }

  // Installs Package as the operator does and returns every box shown after
  // the open dialog; the last one is the command's final message.
  // Answers go to the boxes that ask (the reader's overwrite question).
  std::vector<TShown> Install(const std::string& Package, const std::vector<int>& Answers = {}) {
    THeadlessOperator* op = Application->Operator();
    op->Reset();
    op->AnswerOpen(win::ToWindowsPath(Package));
    for (int answer : Answers) op->AnswerMessage(answer);
    FState.UpdateItemClick(nullptr);
    std::vector<TShown> shown = op->Shown();
    EXPECT_FALSE(shown.empty());
    if (shown.empty()) return {};
    EXPECT_EQ(shown[0].Kind, TShownKind::skOpenDialog);
    shown.erase(shown.begin());
    for (const TShown& s : shown) EXPECT_EQ(s.Kind, TShownKind::skMessageBox);
    return shown;
  }
  // The final message, checked for the command's box style.
  AnsiString InstallMessage(const std::string& Package, const std::vector<int>& Answers = {}) {
    std::vector<TShown> shown = Install(Package, Answers);
    if (shown.empty()) return "<no message>";
    const TShown& last = shown.back();
    EXPECT_EQ(last.Caption, "");
    EXPECT_EQ(last.Flags, 0x42000u);  // OK, no icon, task-modal, topmost
    return last.Text;
  }
  std::string Manifest(const std::string& body) { return "[ExeFiles]\r\n" + body; }

  TempDrive drive;
  plugin::TtmpClass FState;
};

TEST_F(InstallTest, QueuesEntriesZeroToCountMinusTwo) {
  drive.WriteFile("KORA/MirsalUpdate.exe", "MZ");
  // Deleted although no package put it there.
  drive.WriteFile(kStrayManifest, "[ExeFiles]\r\nCount=9\r\n");
  // Read-only content left in the extraction directory goes with it.
  drive.WriteFile(std::string(kExtractDir) + "/old/locked.txt", "x");
  chmod(drive.Host(std::string(kExtractDir) + "/old/locked.txt").c_str(), 0444);
  chmod(drive.Host(std::string(kExtractDir) + "/old").c_str(), 0555);
  std::string pkg =
      MakePackage(drive, "upd.Ov9",
                  {{"a.exe", "new a"},
                   {"b.dll", std::string(70000, 'b')},
                   {"c.ocx", "never queued"},
                   {"FILES.ini", Manifest("Count=3\r\n"
                                          "File0=a.exe\r\nCDir0=C:\\KORA\r\nSDir0=S\r\nMDir0=M\r\n"
                                          "Execute0=1\r\nParams0=2\r\n"
                                          "File1=b.dll\r\n"
                                          "File2=c.ocx\r\n")}});
  EXPECT_EQ(InstallMessage(pkg), Queued(2));
  EXPECT_EQ(drive.ReadFile("KORA/Update/a.exe"), "new a");
  EXPECT_EQ(drive.ReadFile("KORA/Update/b.dll"), std::string(70000, 'b'));
  EXPECT_FALSE(drive.Exists("KORA/Update/c.ocx"));
  EXPECT_FALSE(drive.Exists(kExtractDir));
  EXPECT_FALSE(drive.Exists(kStrayManifest));
  EXPECT_EQ(drive.ReadFile(kQueue),
            "[FILES]\r\na.exe=\r\nb.dll=\r\n"
            "[a.exe]\r\nCDir=C:\\KORA\r\nSDir=S\r\nMDir=M\r\nExecute=1\r\nParams=2\r\n"
            "[b.dll]\r\nCDir=<none>\r\nSDir=<none>\r\nMDir=<none>\r\nExecute=0\r\nParams=0\r\n");
  EXPECT_EQ(ReadQueue(drive.Host(kQueue)),
            "[FILES]\na.exe=\nb.dll=\n"
            "[a.exe]\nCDir=C:\\KORA\nSDir=S\nMDir=M\nExecute=1\nParams=2\n"
            "[b.dll]\nCDir=<none>\nSDir=<none>\nMDir=<none>\nExecute=0\nParams=0\n");
}

TEST_F(InstallTest, ManifestValuesReachTheQueueAsTheUpdaterExpects) {
  // No updater: the second message, the queue written all the same. The
  // manifest is CP1251, as packages are built on Windows.
  std::string pkg = MakePackage(
      drive, "values.Ov9",
      {{"a.exe", "a"},
       {"b.dll", "b"},
       {"FILES.ini", Manifest("count = 0x3\r\n"
                              "File0=bin\\a.exe\r\nParams0=abc\r\nCDir0=" +
                              Ansi("C:\\KORA\\Обновления") +
                              "\r\n"
                              "FILE1=C:b.dll\r\nparams1=$10\r\nExecute1=0x1F\r\nSDir1=\r\n")}});
  EXPECT_EQ(InstallMessage(pkg), Placed(2));
  EXPECT_EQ(drive.ReadFile("KORA/Update/a.exe"), "a");
  EXPECT_EQ(ReadQueue(drive.Host(kQueue)),
            "[FILES]\na.exe=\nb.dll=\n"
            "[a.exe]\nCDir=C:\\KORA\\Обновления\nSDir=<none>\nMDir=<none>\nExecute=0\nParams=0\n"
            "[b.dll]\nCDir=<none>\nSDir=\nMDir=<none>\nExecute=31\nParams=16\n");
}

TEST_F(InstallTest, CountAndEnabledDecideWhatIsQueued) {
  drive.WriteFile("KORA/MirsalUpdate.exe", "MZ");
  struct Case {
    const char* what;
    const char* manifest;  // null: the package holds no manifest
    AnsiString message;
  } cases[] = {
      {"Count 1 uses no entry", "Count=1\r\nFile0=a.exe\r\n", Queued(0)},
      {"Enabled 0", "Count=2\r\nEnabled=0\r\nFile0=a.exe\r\n", Queued(1)},
      {"Count 0", "Count=0\r\nFile0=a.exe\r\n", kNothing},
      {"Count negative", "Count=-5\r\nFile0=a.exe\r\n", kNothing},
      {"Count not a number", "Count=two\r\nFile0=a.exe\r\n", kNothing},
      {"no manifest", nullptr, kNothing},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drive.WriteFile(kStrayManifest, "x");
    std::vector<std::pair<std::string, std::string>> files = {{"a.exe", "a"}};
    if (c.manifest) files.push_back({"FILES.ini", Manifest(c.manifest)});
    EXPECT_EQ(InstallMessage(MakePackage(drive, PackageName("p", n++), files)),
              c.message);
    EXPECT_FALSE(drive.Exists(kQueue));
    EXPECT_FALSE(drive.Exists("KORA/Update/a.exe"));
    EXPECT_FALSE(drive.Exists(kExtractDir));
    EXPECT_FALSE(drive.Exists(kStrayManifest));
  }
}

TEST_F(InstallTest, ExistingFilesAndEntriesAreReplacedOthersKeptByteForByte) {
  drive.WriteFile(kQueue, kOldQueue);
  drive.WriteFile("KORA/Update/a.exe", "old a");
  std::string pkg = MakePackage(
      drive, "again.Ov9",
      {{"a.exe", "new a"},
       {"FILES.ini", Manifest("Count=3\r\nFile0=a.exe\r\nParams0=7\r\n"
                              "File1=a.exe\r\nCDir1=second\r\n")}});  // the same file twice
  EXPECT_EQ(InstallMessage(pkg), Placed(2));
  EXPECT_EQ(drive.ReadFile("KORA/Update/a.exe"), "new a");
  // Edited lines keep their LF; added lines end in CR LF; the second entry
  // found its file gone and queued nothing.
  EXPECT_EQ(drive.ReadFile(kQueue),
            "; filled by the installer, emptied by MirsalUpdate.exe\n"
            "[FILES]\n"
            "old.exe=\n"
            "a.exe=\n"
            "\n"
            "[old.exe]\n"
            "CDir=C:\\KORA\\Old\n"
            "Execute=1\n"
            "\n"
            "[a.exe]\n"
            "CDir=<none>\n"
            "SDir=<none>\n"
            "MDir=<none>\n"
            "Execute=0\n"
            "Params=7\n");
  EXPECT_EQ(ReadQueue(drive.Host(kQueue)),
            "[FILES]\nold.exe=\na.exe=\n"
            "[old.exe]\nCDir=C:\\KORA\\Old\nExecute=1\n"
            "[a.exe]\nCDir=<none>\nSDir=<none>\nMDir=<none>\nExecute=0\nParams=7\n");
}

// Patches the end record's central directory offset (the last 22 bytes of an
// archive without comment) to point past the end, so the reader must rebuild
// the directory from the local headers.
void BreakCentralOffset(const std::string& package) {
  std::string bytes = testing_support::ReadHostFile(package);
  ASSERT_GE(bytes.size(), 22u);
  ASSERT_EQ(bytes.substr(bytes.size() - 22, 4), "PK\x05\x06");
  bytes.replace(bytes.size() - 6, 4, "\xF0\xFF\xFF\x7F");
  std::ofstream(package, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(InstallTest, DamagedPackageQueuesNothingAndSaysWhy) {
  drive.WriteFile("KORA/MirsalUpdate.exe", "MZ");
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.exe", std::string(5000, 'a')},
      {"b.dll", std::string(5000, 'b')},
      {"FILES.ini", "[ExeFiles]\r\nCount=3\r\nFile0=a.exe\r\nFile1=b.dll\r\n"}};
  struct Case {
    const char* what;
    std::function<std::string(int)> make;
    AnsiString message;
  } cases[] = {
      {"one entry corrupted",
       [&](int n) {
         std::string p = MakePackage(drive, PackageName("c", n), files, "-0");
         CorruptEntry(p, "b.dll");
         return p;
       },
       kDamaged + "b.dll" + kBadEntry},
      {"made with another password",
       [&](int n) {
         return MakePackage(drive, PackageName("c", n), files, "",
                            "SomeOtherPassword");
       },
       kDamaged + "a.exe" + kBadEntry + "\r\nb.dll" + kBadEntry + "\r\nFILES.ini" + kBadEntry},
      {"a name Windows refuses",
       [&](int n) {
         auto withDevice = files;
         withDevice.push_back({"CON.txt", "x"});
         return MakePackage(drive, PackageName("c", n), withDevice);
       },
       kDamaged + "CON.txt: " + Ansi("недопустимое имя или путь, файл не создан")},
      {"central directory lost",
       [&](int n) {
         std::string p = MakePackage(drive, PackageName("c", n), files, "-0");
         BreakCentralOffset(p);
         return p;
       },
       kDamaged + Ansi("оглавление архива повреждено")},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drive.WriteFile(kQueue, kOldQueue);
    drive.WriteFile(kStrayManifest, "x");
    AnsiString message = InstallMessage(c.make(n++));
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(drive.ReadFile(kQueue), kOldQueue);
    EXPECT_FALSE(drive.Exists("KORA/Update/a.exe"));
    EXPECT_FALSE(drive.Exists("KORA/Update/b.dll"));
    EXPECT_FALSE(drive.Exists(kExtractDir));  // the clean-up ran
    EXPECT_FALSE(drive.Exists(kStrayManifest));
  }
}

TEST_F(InstallTest, UnreadablePackageIsAnErrorAndKeepsTheExtraction) {
  std::string good = MakePackage(drive, "good.Ov9",
                                 {{"a.exe", std::string(3000, 'a')},
                                  {"FILES.ini", "[ExeFiles]\r\nCount=2\r\nFile0=a.exe\r\n"}});
  std::string whole = testing_support::ReadHostFile(good);
  drive.WriteFile("packages/truncated.Ov9", whole.substr(0, whole.size() - 40));
  drive.WriteFile("packages/text.Ov9", "this is no ZIP archive\r\n");
  const struct {
    const char* what;
    std::string package;
  } cases[] = {
      {"truncated", drive.Host("packages/truncated.Ov9")},
      {"not a ZIP archive", drive.Host("packages/text.Ov9")},
      {"missing", drive.Host("packages/absent.Ov9")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    drive.WriteFile(kQueue, kOldQueue);
    drive.WriteFile(kStrayManifest, "x");
    AnsiString message = InstallMessage(c.package);
    EXPECT_EQ(message.substr(0, kError.size()), kError);
    EXPECT_GT(message.size(), kError.size());  // the exception's own text follows
    EXPECT_EQ(drive.ReadFile(kQueue), kOldQueue);
    EXPECT_TRUE(std::filesystem::is_directory(drive.Host(kExtractDir)));  // kept for a look
    EXPECT_TRUE(drive.Exists(kStrayManifest));  // no clean-up after an error
  }
}

TEST_F(InstallTest, LeftoversOfAFailedInstallTakePart) {
  drive.WriteFile(std::string(kExtractDir) + "/old.dll", "left over");
  drive.WriteFile(std::string(kExtractDir) + "/a.exe", "stale a");
  std::string pkg =
      MakePackage(drive, "next.Ov9",
                  {{"a.exe", "fresh a"},
                   {"FILES.ini", Manifest("Count=3\r\nFile0=a.exe\r\nFile1=old.dll\r\n")}});
  std::vector<TShown> shown = Install(pkg);
  ASSERT_EQ(shown.size(), 2u);
  // The reader asks before replacing what an earlier install left; the
  // default answer is Yes.
  EXPECT_EQ(shown[0].Text, "Replace existing file a.exe?");
  EXPECT_EQ(shown[0].Result, win::IDYES);
  EXPECT_EQ(shown[1].Text, Placed(2));
  EXPECT_EQ(drive.ReadFile("KORA/Update/a.exe"), "fresh a");
  EXPECT_EQ(drive.ReadFile("KORA/Update/old.dll"), "left over");
  EXPECT_EQ(ReadQueue(drive.Host(kQueue)),
            "[FILES]\na.exe=\nold.dll=\n"
            "[a.exe]\nCDir=<none>\nSDir=<none>\nMDir=<none>\nExecute=0\nParams=0\n"
            "[old.dll]\nCDir=<none>\nSDir=<none>\nMDir=<none>\nExecute=0\nParams=0\n");
}

TEST_F(InstallTest, ManifestNamesCannotReachOutsideTheUpdateDirectories) {
  // Only the part after the last '\' or ':' counts; a name that still holds
  // a '/' path would move files between other directories. A name the package
  // does not hold is skipped without a word, as before.
  drive.WriteFile("KORA/Update/victim.txt", "station file");
  std::string pkg = MakePackage(
      drive, "odd.Ov9",
      {{"a.exe", "a"},
       {"FILES.ini", Manifest("Count=5\r\nFile0=../victim.txt\r\nFile1=..\r\n"
                              "File2=x\\..\\a.exe\r\n"
                              "File3=absent.exe\r\n")}});  // never in the package: skipped
  EXPECT_EQ(InstallMessage(pkg), Placed(4));
  EXPECT_EQ(drive.ReadFile("KORA/Update/victim.txt"), "station file");
  EXPECT_FALSE(drive.Exists("KORA/victim.txt"));
  EXPECT_EQ(ReadQueue(drive.Host(kQueue)),
            "[FILES]\na.exe=\n[a.exe]\nCDir=<none>\nSDir=<none>\nMDir=<none>\n"
            "Execute=0\nParams=0\n");
}

TEST_F(InstallTest, CancelledOrEmptyDialogDoesNothing) {
  THeadlessOperator* op = Application->Operator();
  op->CancelOpen();
  FState.UpdateItemClick(nullptr);
  op->AnswerOpen("");
  FState.UpdateItemClick(nullptr);
  std::vector<TShown> shown = op->Shown();
  ASSERT_EQ(shown.size(), 2u);
  for (const TShown& s : shown) EXPECT_EQ(s.Kind, TShownKind::skOpenDialog);
  EXPECT_FALSE(drive.Exists("KORA"));
}

TEST_F(InstallTest, AesPackageInstallsWithThePackagePassword) {
  // Packages protected with WinZip AES (7-Zip's -mem=AES256), the cipher
  // packages can be made with from now on, deflated and stored.
  drive.WriteFile("KORA/MirsalUpdate.exe", "MZ");
  drive.WriteFile("packages/aes.src/a.exe", std::string(50000, 'a') + "end");
  drive.WriteFile("packages/aes.src/FILES.ini", Manifest("Count=2\r\nFile0=a.exe\r\nCDir0=C:\\KORA\r\n"));
  for (const char* method : {"Deflate", "Copy"}) {
    SCOPED_TRACE(method);
    std::string command = "cd ";
    command.append(update_test::Quote(drive.Host("packages/aes.src")))
        .append(" && rm -f ../aes.Ov9 && 7z a -bd -tzip -mem=AES256 -mm=")
        .append(method)
        .append(" -p")
        .append(update_test::kPassword)
        .append(" ../aes.Ov9 a.exe FILES.ini >/dev/null");
    ASSERT_EQ(update_test::RunCommand(command), 0);
    EXPECT_EQ(InstallMessage(drive.Host("packages/aes.Ov9")), Queued(1));
    EXPECT_EQ(drive.ReadFile("KORA/Update/a.exe"), std::string(50000, 'a') + "end");
  }
}

TEST_F(InstallTest, HugeCountWalksOnlyTheFileKeysTheManifestHolds) {
  // A lone key far up: visiting every index below it would take hours. Keys
  // that are no index as written ("File01", "File 3") name nothing; one above
  // Count - 2 is not used. The host-level run of the same package is bounded
  // in CPU time (InstallUpdateHost).
  std::string pkg = MakePackage(
      drive, "huge.Ov9",
      {{"a.exe", "a"},
       {"b.dll", "b"},
       {"c.ocx", "c"},
       {"FILES.ini", Manifest("Count=2147483647\r\nFile2147483645=b.dll\r\nFile0=a.exe\r\n"
                              "File01=c.ocx\r\nFile2147483646=c.ocx\r\nFILE99999999999=c.ocx\r\n")}});
  EXPECT_EQ(InstallMessage(pkg), Placed(2147483646));
  EXPECT_EQ(drive.ReadFile("KORA/Update/a.exe"), "a");
  EXPECT_EQ(drive.ReadFile("KORA/Update/b.dll"), "b");
  EXPECT_FALSE(drive.Exists("KORA/Update/c.ocx"));
  // In index order, not in the manifest's order.
  EXPECT_EQ(ReadQueue(drive.Host(kQueue)),
            "[FILES]\na.exe=\nb.dll=\n"
            "[a.exe]\nCDir=<none>\nSDir=<none>\nMDir=<none>\nExecute=0\nParams=0\n"
            "[b.dll]\nCDir=<none>\nSDir=<none>\nMDir=<none>\nExecute=0\nParams=0\n");
}

TEST_F(InstallTest, ThePackageCannotReplaceTheQueueOrTheManifest) {
  // A package's MirsalUpdate.ini moved into the update directory would be the
  // queue, losing every earlier entry; a FILES.ini there is taken for a
  // manifest. Both are skipped, whatever their case, and the operator told.
  drive.WriteFile(kQueue, kOldQueue);
  std::string pkg = MakePackage(
      drive, "own.Ov9",
      {{"a.exe", "a"},
       {"MirsalUpdate.ini", "[FILES]\r\nevil.exe=\r\n"},
       {"FILES.ini", Manifest("Count=5\r\nFile0=MirsalUpdate.ini\r\nFile1=a.exe\r\n"
                              "File2=x\\files.INI\r\nFile3=MIRSALUPDATE.ini\r\n")}});
  EXPECT_EQ(InstallMessage(pkg), Placed(4) + "\r\nMirsalUpdate.ini" + kReserved + "\r\nfiles.INI" +
                                     kReserved + "\r\nMIRSALUPDATE.ini" + kReserved);
  EXPECT_EQ(ReadQueue(drive.Host(kQueue)),
            "[FILES]\nold.exe=\na.exe=\n"
            "[old.exe]\nCDir=C:\\KORA\\Old\nExecute=1\n"
            "[a.exe]\nCDir=<none>\nSDir=<none>\nMDir=<none>\nExecute=0\nParams=0\n");
  EXPECT_FALSE(drive.Exists(kStrayManifest));
}

TEST_F(InstallTest, UnreadableQueueStopsTheInstallBeforeAnythingChanges) {
  // A queue that cannot be read is not an empty one: writing the package's
  // entries over it would lose the earlier ones.
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::function<void()> restore;
  } cases[] = {
      {"a directory in its place",
       [&] { std::filesystem::create_directories(drive.Host(kQueue)); },
       [&] { std::filesystem::remove(drive.Host(kQueue)); }},
      {"no permission to read",
       [&] {
         drive.WriteFile(kQueue, kOldQueue);
         chmod(drive.Host(kQueue).c_str(), 0);
       },
       [&] { chmod(drive.Host(kQueue).c_str(), 0644); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (geteuid() == 0 && n == 1) continue;  // root reads it all the same
    c.spoil();
    AnsiString message = InstallMessage(MakePackage(
        drive, PackageName("q", n++),
        {{"a.exe", "a"}, {"FILES.ini", Manifest("Count=2\r\nFile0=a.exe\r\n")}}));
    EXPECT_EQ(message.substr(0, kError.size()), kError);
    EXPECT_NE(message.find("MirsalUpdate.ini"), AnsiString::npos) << message;
    EXPECT_FALSE(drive.Exists("KORA/Update/a.exe"));
    EXPECT_FALSE(drive.Exists(kExtractDir));  // not even extracted
    c.restore();
    if (std::filesystem::is_regular_file(drive.Host(kQueue))) {
      EXPECT_EQ(drive.ReadFile(kQueue), kOldQueue);
    }
  }
}

TEST_F(InstallTest, AnInstallRunningElsewhereRefusesThisOneUntouched) {
  // Another install (the window's, or station-host's) holds the lock; this
  // one must not extract into the directory the other is working in.
  drive.WriteFile(kQueue, kOldQueue);
  drive.WriteFile(std::string(kExtractDir) + "/theirs.dll", "the other install's");
  std::string pkg = MakePackage(
      drive, "second.Ov9", {{"a.exe", "a"}, {"FILES.ini", Manifest("Count=2\r\nFile0=a.exe\r\n")}});
  const win::HANDLE other = win::CreateFileA("C:\\KORA\\Update\\AUTO.lock", win::GENERIC_READ, 0,
                                             win::OPEN_ALWAYS, 0);
  ASSERT_NE(other, win::INVALID_HANDLE_VALUE);
  ASSERT_TRUE(win::LockFileEx(other, win::LOCKFILE_EXCLUSIVE_LOCK | win::LOCKFILE_FAIL_IMMEDIATELY));
  EXPECT_EQ(InstallMessage(pkg), kRunning);
  EXPECT_EQ(drive.ReadFile(std::string(kExtractDir) + "/theirs.dll"), "the other install's");
  EXPECT_FALSE(drive.Exists(std::string(kExtractDir) + "/a.exe"));
  EXPECT_FALSE(drive.Exists("KORA/Update/a.exe"));
  EXPECT_EQ(drive.ReadFile(kQueue), kOldQueue);

  // Once it is done, the same package installs.
  win::CloseHandle(other);
  EXPECT_EQ(InstallMessage(pkg), Placed(1));
  EXPECT_EQ(drive.ReadFile("KORA/Update/a.exe"), "a");
}

// An entry named "evil" CR LF "fake line.exe", unencrypted (the reader then
// needs no password for it), by Python's zipfile; the rest as zip makes it.
std::string PackageWithBreakInAName(const TempDrive& drive) {
  std::string pkg = MakePackage(drive, "names.Ov9",
                                {{"a.exe", "a"}, {"FILES.ini", "[ExeFiles]\r\nCount=2\r\nFile0=a.exe\r\n"}});
  std::string command = "python3 -c 'import sys, zipfile; "
                        "zipfile.ZipFile(sys.argv[1], \"a\").writestr(\"evil\\r\\nfake line.exe\", \"x\")' ";
  EXPECT_EQ(update_test::RunCommand(command.append(update_test::Quote(pkg))), 0);
  return pkg;
}

TEST_F(InstallTest, NamesInTheMessageCannotAddLinesOfTheirOwn) {
  AnsiString message = InstallMessage(PackageWithBreakInAName(drive));
  EXPECT_EQ(message, kDamaged + "evil^M^Jfake line.exe: " +
                         Ansi("недопустимое имя или путь, файл не создан"));
  EXPECT_FALSE(drive.Exists("KORA/Update/a.exe"));
}

TEST_F(InstallTest, AReplacementTheOperatorAllowsReplacesAReadOnlyLeftover) {
  // A failed install left a read-only a.exe in the extraction directory. With
  // Yes it is replaced, not an error for every later install of that name;
  // with No the operator is told it was their choice, not a damaged package.
  drive.WriteFile("KORA/MirsalUpdate.exe", "MZ");
  const struct {
    int answer;
    AnsiString message;
    const char* installed;  // null: nothing
  } cases[] = {
      {win::IDYES, Queued(1), "fresh a"},
      {win::IDNO, kDeclined + "a.exe" + kNotReplaced, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer == win::IDYES ? "Yes" : "No");
    const std::string leftover = std::string(kExtractDir) + "/a.exe";
    drive.WriteFile(leftover, "stale a");
    ASSERT_TRUE(win::SetFileAttributesA("C:\\KORA\\Update\\AUTO\\a.exe", win::FILE_ATTRIBUTE_READONLY));
    std::string pkg = MakePackage(
        drive, PackageName("ro", n++),
        {{"a.exe", "fresh a"}, {"FILES.ini", Manifest("Count=2\r\nFile0=a.exe\r\n")}});
    std::vector<TShown> shown = Install(pkg, {c.answer});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Text, "Replace existing file a.exe?");
    EXPECT_EQ(shown[1].Text, c.message);
    if (c.installed) {
      EXPECT_EQ(drive.ReadFile("KORA/Update/a.exe"), c.installed);
    } else {
      EXPECT_FALSE(drive.Exists("KORA/Update/a.exe"));
    }
    EXPECT_FALSE(drive.Exists(kExtractDir));
    std::filesystem::remove_all(drive.Host("KORA/Update/a.exe"));
  }
}

}  // namespace
