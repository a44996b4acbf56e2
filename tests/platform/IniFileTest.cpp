// TIniFile: Windows profile files, edited in place byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "rtl/IniFiles.h"
#include "tests/support/TempDrive.h"

using testing_support::TempDrive;
using vcl::TIniFile;

TEST(IniFile, WriteKeepsEveryOtherByte) {
  TempDrive drive;
  // LF line ends, comments, blank lines, blanks around '=' and a last line without an end.
  drive.WriteFile("q.ini",
                  "; queue\n"
                  "[FILES]\n"
                  "a.exe=\n"
                  "\n"
                  "[a.exe]\n"
                  "  CDir = C:\\KORA  \n"
                  "Execute=1\n"
                  "; trailing comment\n"
                  "\n"
                  "[Other]\n"
                  "x=1");
  TIniFile ini("C:\\Q.INI");
  ini.WriteString("a.EXE", "cdir", "D:\\NEW");   // existing key, other case
  ini.WriteInteger("A.exe", "Params", 7);        // new key in an existing section
  ini.WriteString("files", "b.dll", "");         // new key where the section ends with a blank line
  ini.WriteString("other", "y", "2");            // the last line had no line end
  ini.WriteString("New", "k", "v");              // new section
  EXPECT_EQ(drive.ReadFile("q.ini"),
            "; queue\n"
            "[FILES]\n"
            "a.exe=\n"
            "b.dll=\r\n"
            "\n"
            "[a.exe]\n"
            "CDir=D:\\NEW\n"
            "Execute=1\n"
            "; trailing comment\n"
            "Params=7\r\n"
            "\n"
            "[Other]\n"
            "x=1\r\n"
            "y=2\r\n"
            "[New]\r\n"
            "k=v\r\n");
}

// A file whose last line has no line end, or only a CR (found by fuzzing: the
// new key was joined to that line and its value lost): the line is completed,
// its own value kept, and the new key reads back.
TEST(IniFile, LastLineWithoutItsLineEndIsCompletedBeforeAWrite) {
  struct Case { const char* start; const char* section; const char* expected; };
  const Case cases[] = {
      {"[S]\r\nx=1", "S", "[S]\r\nx=1\r\nk=v\r\n"},
      {"[S]\r\nx=1\r", "S", "[S]\r\nx=1\r\nk=v\r\n"},
      {"[S]\r\nx=1\r", "T", "[S]\r\nx=1\r\n[T]\r\nk=v\r\n"},
      {"[S]\r\nC[\nx=1\r", "S", "[S]\r\nC[\nx=1\r\nk=v\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    TempDrive drive;
    drive.WriteFile("t.ini", c.start);
    TIniFile ini("C:\\t.ini");
    ini.WriteString(c.section, "k", "v");
    EXPECT_EQ(drive.ReadFile("t.ini"), c.expected);
    TIniFile again("C:\\t.ini");
    EXPECT_EQ(again.ReadString(c.section, "k", ""), "v");
    EXPECT_EQ(again.ReadString("S", "x", ""), "1");
  }
}

TEST(IniFile, NewFileAndDeletions) {
  TempDrive drive;
  TIniFile ini("C:\\KORA\\Update\\MirsalUpdate.ini");
  drive.WriteFile("KORA/Update/.keep", "");
  ini.WriteString("FILES", "x.exe", "");
  ini.WriteString("x.exe", "SDir", "<none>");
  ini.WriteBool("x.exe", "On", true);
  EXPECT_EQ(drive.ReadFile("KORA/Update/MirsalUpdate.ini"), "[FILES]\r\nx.exe=\r\n[x.exe]\r\nSDir=<none>\r\nOn=1\r\n");
  vcl::TStringList list;
  ini.ReadSections(&list);
  EXPECT_EQ(list.Text(), "FILES\r\nx.exe\r\n");
  ini.ReadSectionValues("X.EXE", &list);
  EXPECT_EQ(list.Text(), "SDir=<none>\r\nOn=1\r\n");
  ini.DeleteKey("x.exe", "sdir");
  ini.ReadSection("x.exe", &list);
  EXPECT_EQ(list.Text(), "On\r\n");
  EXPECT_TRUE(ini.ValueExists("X.exe", "ON"));
  ini.EraseSection("files");
  EXPECT_FALSE(ini.SectionExists("FILES"));
  EXPECT_EQ(drive.ReadFile("KORA/Update/MirsalUpdate.ini"), "[x.exe]\r\nOn=1\r\n");
  // Nothing but the file itself is left beside it.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(drive.Host("KORA/Update"))) entries += e.path().filename() != ".keep";
  EXPECT_EQ(entries, 1);
}

TEST(IniFile, ReadsValuesAsWindowsDoes) {
  TempDrive drive;
  drive.WriteFile("FILES.ini",
                  "Count=99\r\n"  // before any section: ignored
                  "[ExeFiles]\r\n"
                  "Count = 0x1F \r\n"
                  "Dollar=$1F\r\n"
                  "Dec=-12\r\n"
                  "Junk=12abc\r\n"
                  "Empty=\r\n"
                  "Enabled=0\r\n"
                  "Quoted=\"  spaced  \"\r\n"
                  "\xCA\xEB\xFE\xF7=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n"  // "Ключ=Значение"
                  ";Commented=5\r\n"
                  "[\xD0\xE0\xE7\xE4\xE5\xEB]\r\n"  // "[Раздел]"
                  "k=v\r\n");
  TIniFile ini("C:\\files.INI");
  const struct { const char* key; int32_t value; } ints[] = {
      {"count", 31}, {"Dollar", 31}, {"Dec", -12}, {"Junk", -1}, {"Empty", -1}, {"Missing", -1}, {"Commented", -1}};
  for (const auto& c : ints) EXPECT_EQ(ini.ReadInteger("EXEFILES", c.key, -1), c.value) << c.key;
  EXPECT_FALSE(ini.ReadBool("ExeFiles", "Enabled", true));
  EXPECT_TRUE(ini.ReadBool("ExeFiles", "Count", false));
  EXPECT_TRUE(ini.ReadBool("ExeFiles", "Junk", true));
  EXPECT_EQ(ini.ReadString("ExeFiles", "Quoted", ""), "  spaced  ");
  EXPECT_EQ(ini.ReadString("ExeFiles", "\xEA\xCB\xDE\xD7", ""), "\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5");  // "кЛЮЧ"
  EXPECT_EQ(ini.ReadString("\xF0\xE0\xE7\xE4\xE5\xEB", "K", ""), "v");
  EXPECT_EQ(ini.ReadString("ExeFiles", "File0", "<none>"), "<none>");
  EXPECT_EQ(TIniFile("C:\\absent.ini").ReadInteger("ExeFiles", "Count", 0), 0);
}

TEST(IniFile, WritesReplaceTheFileKeepingItsPermissions) {
  TempDrive drive;
  drive.WriteFile("p.ini", "[S]\r\nk=1\r\n");
  chmod(drive.Host("p.ini").c_str(), 0640);
  TIniFile("C:\\p.ini").WriteString("S", "k", "2");
  struct stat st;
  ASSERT_EQ(stat(drive.Host("p.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(drive.ReadFile("p.ini"), "[S]\r\nk=2\r\n");

  chmod(drive.Host("p.ini").c_str(), 0444);  // read-only: refused, even for root
  EXPECT_THROW(TIniFile("C:\\p.ini").WriteString("S", "k", "3"), vcl::Exception);
  EXPECT_EQ(drive.ReadFile("p.ini"), "[S]\r\nk=2\r\n");

  try {
    TIniFile("C:\\NoSuchDir\\q.ini").WriteString("S", "k", "v");
    ADD_FAILURE() << "no exception";
  } catch (const vcl::Exception& e) {
    EXPECT_NE(e.Message().find("C:\\NoSuchDir\\q.ini"), std::string::npos) << e.Message();
  }
}

// The same calls, once key by key and once collected: the bytes must agree.
TEST(IniFile, BatchGivesTheBytesOfKeyByKeyWritesInOneReplacement) {
  const std::string start =
      "; queue kept by the updater\n"
      "[FILES]\n"
      "old.exe=\n"
      "\n"
      "[old.exe]\n"
      "  CDir = C:\\KORA  \n"
      "; note\n"
      "\n"
      "[Tail]\n"
      "x=1";  // no line end
  struct Call { char kind; const char* section; const char* ident; const char* value; };
  const Call calls[] = {
      {'w', "FILES", "a.exe", ""},        {'w', "a.exe", "CDir", "<none>"},
      {'w', "A.EXE", "Execute", "16"},    {'w', "files", "old.exe", ""},
      {'w', "OLD.exe", "cdir", "D:\\X"},  {'w', "tail", "y", "\xCF\xF0\xE8\xE2\xE5\xF2"},  // "Привет"
      {'d', "old.exe", "CDir", nullptr},  {'w', "old.exe", "CDir", "again"},
      {'e', "Tail", nullptr, nullptr},    {'w', "Tail", "z", "3"},
      {'w', "FILES", "b.dll", ""},        {'d', "nosuch", "k", nullptr},
  };
  auto run = [&](TIniFile& ini) {
    for (const Call& c : calls) {
      if (c.kind == 'w') ini.WriteString(c.section, c.ident, c.value);
      else if (c.kind == 'd') ini.DeleteKey(c.section, c.ident);
      else ini.EraseSection(c.section);
    }
  };
  TempDrive drive;
  drive.WriteFile("one.ini", start);
  drive.WriteFile("batch.ini", start);
  TIniFile one("C:\\one.ini");
  run(one);

  TIniFile batch("C:\\batch.ini");
  batch.BeginUpdate();
  run(batch);
  // Nothing reaches the disk before EndUpdate, but reads see the changes.
  EXPECT_EQ(drive.ReadFile("batch.ini"), start);
  EXPECT_EQ(batch.ReadInteger("a.exe", "Execute", 0), 16);
  EXPECT_FALSE(batch.ValueExists("Tail", "x"));
  EXPECT_TRUE(batch.Updating());
  batch.EndUpdate();
  EXPECT_FALSE(batch.Updating());
  EXPECT_EQ(drive.ReadFile("batch.ini"), drive.ReadFile("one.ini"));
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(drive.Root())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 2);  // no temporary file left

  // A batch into a file that does not exist yet creates it with the same bytes.
  TIniFile fresh("C:\\fresh.ini");
  fresh.BeginUpdate();
  fresh.WriteString("FILES", "a.exe", "");
  fresh.WriteInteger("a.exe", "Params", 0);
  EXPECT_FALSE(drive.Exists("fresh.ini"));
  fresh.EndUpdate();
  EXPECT_EQ(drive.ReadFile("fresh.ini"), "[FILES]\r\na.exe=\r\n[a.exe]\r\nParams=0\r\n");
}

TEST(IniFile, BatchAppliesToTheFileAsItIsAtTheEnd) {
  TempDrive drive;
  drive.WriteFile("q.ini", "[A]\r\nk=1\r\n");
  TIniFile ini("C:\\q.ini");
  ini.BeginUpdate();
  ini.BeginUpdate();  // nested: only the outermost EndUpdate applies
  ini.WriteString("B", "k", "2");
  ini.EndUpdate();
  EXPECT_EQ(drive.ReadFile("q.ini"), "[A]\r\nk=1\r\n");
  TIniFile("C:\\q.ini").WriteString("A", "other", "3");  // another writer meanwhile
  ini.EndUpdate();
  EXPECT_EQ(drive.ReadFile("q.ini"), "[A]\r\nk=1\r\nother=3\r\n[B]\r\nk=2\r\n");
}

TEST(IniFile, BatchDroppedLeavesTheFileAsItWas) {
  TempDrive drive;
  const std::string start = "[S]\r\nk=1\r\n";
  drive.WriteFile("q.ini", start);
  {
    TIniFile ini("C:\\q.ini");
    ini.BeginUpdate();
    ini.WriteString("S", "k", "2");
    ini.CancelUpdate();
    EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
    ini.BeginUpdate();
    ini.WriteString("S", "k", "3");
  }  // freed in batch mode: dropped
  EXPECT_EQ(drive.ReadFile("q.ini"), start);

  // A batch that cannot be written raises at EndUpdate, and is gone afterwards.
  chmod(drive.Host("q.ini").c_str(), 0444);
  TIniFile ini("C:\\q.ini");
  ini.BeginUpdate();
  ini.WriteString("S", "k", "4");
  EXPECT_THROW(ini.EndUpdate(), vcl::Exception);
  EXPECT_FALSE(ini.Updating());
  EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
  EXPECT_EQ(drive.ReadFile("q.ini"), start);
}

TEST(IniFile, AFileThatCannotBeReadIsNeverWrittenOver) {
  // Read as empty, as Windows has it; but a write over it would keep only its
  // own key, so writes and batches are refused before anything is collected.
  TempDrive drive;
  std::filesystem::create_directories(drive.Host("dir.ini"));
  TIniFile dir("C:\\dir.ini");
  EXPECT_EQ(dir.ReadString("S", "k", "none"), "none");
  EXPECT_THROW(dir.BeginUpdate(), vcl::Exception);
  EXPECT_FALSE(dir.Updating());
  EXPECT_THROW(dir.WriteString("S", "k", "v"), vcl::Exception);
  EXPECT_TRUE(std::filesystem::is_directory(drive.Host("dir.ini")));

  if (geteuid() == 0) return;  // root reads it all the same
  drive.WriteFile("locked.ini", "[S]\r\nold=1\r\n");
  chmod(drive.Host("locked.ini").c_str(), 0200);
  TIniFile locked("C:\\locked.ini");
  EXPECT_EQ(locked.ReadString("S", "old", "none"), "none");
  EXPECT_THROW(locked.WriteString("S", "k", "v"), vcl::Exception);
  EXPECT_THROW(locked.BeginUpdate(), vcl::Exception);
  chmod(drive.Host("locked.ini").c_str(), 0644);
  EXPECT_EQ(drive.ReadFile("locked.ini"), "[S]\r\nold=1\r\n");
}

TEST(IniFile, MemIniFileReadsAsTheFileDoesOnceAndForAll) {
  // Every key of an odd file, looked up in various cases, gives what TIniFile
  // gives; a change of the file afterwards is not seen.
  TempDrive drive;
  const std::string bytes =
      "Count=99\r\n"
      "[ExeFiles]\r\n"
      " Count = 0x1F \r\n"
      "File0=a.exe\n"
      "file0=second of the name\r\n"
      "Quoted='q'\r\n"
      ";File1=commented\r\n"
      "\xCA\xEB\xFE\xF7=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n"
      "[exefiles]\r\n"
      "File1=in the second section of the name\r\n"
      "[ Other ]\r"
      "\nk=v\r\n"
      "noequals\r\n"
      "last=no line end";
  drive.WriteFile("m.ini", bytes);
  TIniFile ini("C:\\m.ini");
  vcl::TMemIniFile mem("C:\\m.ini");
  const char* sections[] = {"ExeFiles", "EXEFILES", " Other", "other", "Nothing", ""};
  const char* keys[] = {"Count", "count ", "File0", "FILE0", "File1", "Quoted", "\xEA\xCB\xDE\xD7",
                        "k", "last", "noequals", ""};
  for (const char* s : sections)
    for (const char* k : keys) {
      SCOPED_TRACE(std::string(s) + "/" + k);
      EXPECT_EQ(mem.ReadString(s, k, "<none>"), ini.ReadString(s, k, "<none>"));
      EXPECT_EQ(mem.ReadInteger(s, k, -7), ini.ReadInteger(s, k, -7));
    }
  vcl::TStringList fromMem, fromFile;
  mem.ReadSection("exeFILES", &fromMem);
  ini.ReadSection("exeFILES", &fromFile);
  EXPECT_EQ(fromMem.Text(), fromFile.Text());
  EXPECT_EQ(fromMem.Count(), 5);

  drive.WriteFile("m.ini", "[ExeFiles]\r\nCount=1\r\n");
  EXPECT_EQ(ini.ReadInteger("ExeFiles", "Count", 0), 1);
  EXPECT_EQ(mem.ReadInteger("ExeFiles", "Count", 0), 31);
}
