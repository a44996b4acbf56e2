// A package zipped on Linux whose file has a Cyrillic name: zip stores the
// name as bare UTF-8 (no UTF-8 flag, no Unicode path field), or as the CP866
// bytes the file system holds. Either way the file is installed and queued
// under its true name, as unzip would extract it.
#include <gtest/gtest.h>

#include "platform/CodePages.h"
#include "platform/Paths.h"
#include "plugin/tmpClass.h"
#include "resources/PackageDialog.h"
#include "tests/support/TempDrive.h"
#include "tests/update/UpdateTestSupport.h"
#include "vcl/Application.h"
#include "vcl/Operator.h"

using namespace vcl;
using testing_support::TempDrive;
using update_test::Quote;
using update_test::ReadQueue;

namespace {

class UnixNamesInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Operator()->Reset();
    FState.FOpenDialog = std::make_unique<TOpenDialog>(nullptr);
    FState.FOpenDialog->Filter = plugin::SPackageFilter;
    FState.FOpenDialog->DefaultExt = plugin::SPackageExt;
  }
  void TearDown() override { Application->Operator()->Reset(); }

  // Installs Package as the operator does; the text of the last box shown.
  AnsiString InstallMessage(const std::string& Package) {
    THeadlessOperator* op = Application->Operator();
    op->Reset();
    op->AnswerOpen(win::ToWindowsPath(Package));
    FState.UpdateItemClick(nullptr);
    const std::vector<TShown> shown = op->Shown();
    return shown.empty() ? AnsiString("<no message>") : shown.back().Text;
  }

  TempDrive drive;
  plugin::TtmpClass FState;
};

TEST_F(UnixNamesInstall, CyrillicNameZippedOnLinuxIsQueuedUnderItsTrueName) {
  const AnsiString queued = win::Utf8ToAnsi(
      "Выбранное обновление содержало 1 файлов и добавлено в очередь.\r\n\r\nПерезапустите Мирсал "
      "чтобы обновление вступило в силу!");
  const struct {
    const char* what;
    const char* fileName;  // printf format of the name's bytes on disk
  } cases[] = {
      {"UTF-8 bytes", "\\320\\237\\321\\200.dat"},  // "Пр.dat" in UTF-8
      {"CP866 bytes", "\\217\\340.dat"},            // "Пр.dat" in CP866
  };
  drive.WriteFile("KORA/MirsalUpdate.exe", "MZ");
  // The manifest in CP1251, as packages are built on Windows.
  drive.WriteFile("packages/src/FILES.ini",
                  "[ExeFiles]\r\nCount=2\r\nFile0=" + win::Utf8ToAnsi("Пр.dat") + "\r\nCDir0=C:\\KORA\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string command = "cd ";
    command.append(Quote(drive.Host("packages/src")))
        .append(" && rm -f ../p.Ov9 && name=\"$(printf '")
        .append(c.fileName)
        .append("')\" && printf 'new file' > \"$name\" && LC_ALL=C.UTF-8 zip -q -X -P ")
        .append(update_test::kPassword)
        .append(" ../p.Ov9 \"$name\" FILES.ini && rm \"$name\"");
    ASSERT_EQ(update_test::RunCommand(command), 0);
    // What zip wrote: made on Unix, no UTF-8 flag, no Unicode path field.
    std::string facts;
    update_test::RunCommand("python3 -c \"import zipfile\nfor i in zipfile.ZipFile(" +
                                Quote(drive.Host("packages/p.Ov9")) +
                                ").infolist(): print(i.create_system, i.flag_bits & 0x800, len(i.extra))\"",
                            &facts);
    EXPECT_EQ(facts, "3 0 0\n3 0 0\n");

    EXPECT_EQ(InstallMessage(drive.Host("packages/p.Ov9")), queued);
    EXPECT_EQ(drive.ReadFile("KORA/Update/Пр.dat"), "new file");
    EXPECT_EQ(ReadQueue(drive.Host("KORA/Update/MirsalUpdate.ini")),
              "[FILES]\nПр.dat=\n"
              "[Пр.dat]\nCDir=C:\\KORA\nSDir=<none>\nMDir=<none>\nExecute=0\nParams=0\n");
    EXPECT_FALSE(drive.Exists("KORA/Update/AUTO"));
  }
}

}  // namespace
