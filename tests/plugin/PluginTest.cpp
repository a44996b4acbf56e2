// The real UpDate.so loaded into a headless host: what Load adds to the host's
// menu, what UnLoad takes away, and a scripted click on each item.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "platform/CodePages.h"
#include "plugin/Texts.h"
#include "plugin/tmpClass.h"
#include "tests/support/TempDrive.h"
#include "vcl/Application.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/Operator.h"

using namespace vcl;
using testing_support::BinDir;
using testing_support::RunCommand;

namespace {

// The plug-in's own captions, so the tests compare against exactly what it adds.
const AnsiString kSettings = plugin::SSettingsMenu;
const AnsiString kUpdate = plugin::SUpdateItem;
const AnsiString kReport = plugin::SReportItem;
// The host's own item under the settings menu; no Load or UnLoad may remove it.
const AnsiString kHostItem = "\xCF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xFB";  // "Параметры"

// The plug-in library, loaded as the host loads it.
class PluginLib {
 public:
  PluginLib() {
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror's text
    // instead of at the first call.
    FHandle = dlopen((BinDir() + "/UpDate.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) throw std::runtime_error(dlerror());
    Load = reinterpret_cast<void (*)(int32_t)>(dlsym(FHandle, "Load"));
    UnLoad = reinterpret_cast<void (*)()>(dlsym(FHandle, "UnLoad"));
  }
  // As a fixture member, the library is closed at the end of each test, after the drive member is
  // still alive, because members are destroyed in reverse order.
  ~PluginLib() { dlclose(FHandle); }
  void (*Load)(int32_t) = nullptr;
  void (*UnLoad)() = nullptr;

 private:
  void* FHandle;
};

// The item is owned by owner but shown under parent, which may differ. The item is returned so
// that calls can nest, as MakeHost does.
TMenuItem* AddItem(TMenuItem* parent, TComponent* owner, const AnsiString& caption) {
  auto* item = new TMenuItem(owner);
  item->SetCaption(caption);
  parent->Add(item);
  return item;
}

// A host form named Name with the menus "&Файл" and (when Settings) "&Настройка"
// holding one host item.
TForm* MakeHost(const AnsiString& name, bool withMenu = true, bool settings = true) {
  // The form's name is what the plug-in looks for. Without withMenu the form has no menu at all,
  // and without settings it has only the first top-level menu.
  auto* form = new TForm(Application);
  form->SetName(name);
  if (!withMenu) return form;
  auto* menu = new TMainMenu(form);
  form->SetMenu(menu);
  AddItem(AddItem(menu->Items(), form, "&\xD4\xE0\xE9\xEB"), form, "&\xC2\xFB\xF5\xEE\xE4");
  if (settings) AddItem(AddItem(menu->Items(), form, kSettings), form, kHostItem);
  return form;
}

// An item that says when it is freed.
class TProbeItem : public TMenuItem {
 public:
  // The destructor writes to the caller's bool, so that bool must outlive the item.
  TProbeItem(TComponent* owner, bool& freed) : TMenuItem(owner), FFreed(freed) {}
  ~TProbeItem() override { FFreed = true; }

 private:
  bool& FFreed;
};

// A null item gives an empty list, so a form without a settings menu compares as empty.
std::vector<AnsiString> Captions(const TMenuItem* item) {
  std::vector<AnsiString> out;
  for (int i = 0; item && i < item->Count(); ++i) out.push_back(item->Items(i)->Caption());
  return out;
}

// Returns null when the form has no menu, or when no top-level item has the settings caption.
TMenuItem* Settings(TForm* form) { return form->Menu() ? form->Menu()->Items()->Find(kSettings) : nullptr; }

class PluginTest : public ::testing::Test {
 protected:
  // The operator's records and answers are reset, so each test starts with nothing shown. TearDown
  // frees every form owned by Application.
  void SetUp() override { Application->Operator()->Reset(); }
  void TearDown() override {
    Application->DestroyComponents();
    Application->Operator()->Reset();
  }
  testing_support::TempDrive drive;
  PluginLib lib;
};

// Flag 0 needs MainFrm and adds both items. Any other flag, including -7, needs AppBuilder and
// adds only the update item. A wrong form name adds nothing.
TEST_F(PluginTest, FlagChoosesFormAndItems) {
  struct Case {
    int32_t flag;
    const char* formName;
    std::vector<AnsiString> items;
  } cases[] = {
      {0, "MainFrm", {kHostItem, kUpdate, kReport}},
      {1, "AppBuilder", {kHostItem, kUpdate}},
      {-7, "AppBuilder", {kHostItem, kUpdate}},
      {1, "MainFrm", {kHostItem}},  // flag 1 looks for AppBuilder only
      {0, "AppBuilder", {kHostItem}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.formName) + " flag " + std::to_string(c.flag));
    TForm* form = MakeHost(c.formName);
    lib.Load(c.flag);
    EXPECT_EQ(Captions(Settings(form)), c.items);
    lib.UnLoad();
    EXPECT_EQ(Captions(Settings(form)), std::vector<AnsiString>{kHostItem});
    delete form;
  }
}

// This existing item stands in for the update item. Load keeps it in place at index 1, puts the
// report item after it, and routes the update click to its own handler. UnLoad frees it, so the
// form owns one component fewer.
TEST_F(PluginTest, ExistingInstallItemIsAdoptedAndFreedByUnLoad) {
  TForm* form = MakeHost("MainFrm");
  // Differs in case and hot-key marker; keeps its own handler.
  TMenuItem* own = AddItem(Settings(form), form, "&\xF3\xF1\xF2\xE0\xED\xEE\xE2\xE8\xF2\xFC \xCE\xC1\xCD\xCE\xC2\xCB\xC5\xCD\xC8\xC5 "
                                                 "\xEC\xE8\xF0\xF1\xE0\xEB \xE8\xE7 \xF4\xE0\xE9\xEB\xE0");
  int ownClicks = 0;
  own->OnClick = [&](TObject*) { ++ownClicks; };
  lib.Load(0);
  ASSERT_EQ(Settings(form)->Count(), 3);
  EXPECT_EQ(Settings(form)->Items(1), own);
  EXPECT_EQ(Settings(form)->Items(2)->Caption(), kReport);
  Application->Operator()->ClickMenu(kSettings + "|" + kUpdate);
  EXPECT_EQ(ownClicks, 1);
  int before = form->ComponentCount();
  lib.UnLoad();
  EXPECT_EQ(Captions(Settings(form)), std::vector<AnsiString>{kHostItem});
  EXPECT_EQ(form->ComponentCount(), before - 1);  // the adopted item was freed
}

TEST_F(PluginTest, ExistingReportItemIsReplacedAtTheEnd) {
  TForm* form = MakeHost("MainFrm");
  bool oldFreed = false;
  auto* old = new TProbeItem(form, oldFreed);
  old->SetCaption("\xF1\xEE\xE7\xE4\xE0\xF2\xFC \xEE\xF2\xF7\xE5\xF2 \xEE\xE1 \xEE\xF8\xE8\xE1\xEA\xE5");
  Settings(form)->Add(old);
  AddItem(Settings(form), form, "-");
  int before = form->ComponentCount();
  // The form then owns one component fewer. Only the old item leaves its components, so the two
  // items Load adds are owned elsewhere.
  lib.Load(0);
  EXPECT_EQ(form->ComponentCount(), before - 1);  // the old item was freed
  // The separator stays where it was, and the new items are appended after it.
  EXPECT_EQ(Captions(Settings(form)), (std::vector<AnsiString>{kHostItem, "-", kUpdate, kReport}));
  EXPECT_TRUE(oldFreed);
  lib.UnLoad();
  EXPECT_EQ(Captions(Settings(form)), (std::vector<AnsiString>{kHostItem, "-"}));
}

TEST_F(PluginTest, NoFormMenuOrSettingsAddsNothingAndUnLoadStillWorks) {
  struct Case {
    const char* what;
    bool form, menu, settings;
  } cases[] = {{"no form", false, false, false}, {"no menu", true, false, false}, {"no settings", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TForm* form = c.form ? MakeHost("MainFrm", c.menu, c.settings) : nullptr;
    // A snapshot of the top-level captions, taken before Load, so that a no-op Load can be checked
    // against it.
    std::vector<AnsiString> top = form && form->Menu() ? Captions(form->Menu()->Items()) : std::vector<AnsiString>{};
    lib.Load(0);
    if (form && form->Menu()) {
      EXPECT_EQ(Captions(form->Menu()->Items()), top);
    }
    lib.UnLoad();
    delete form;
  }
  // Loaded again afterwards, it works normally.
  TForm* form = MakeHost("MainFrm");
  lib.Load(0);
  EXPECT_EQ(Settings(form)->Count(), 3);
  lib.UnLoad();
}

// Repeated Loads, even with another flag, keep the same two item objects and the settings item's
// component count.
TEST_F(PluginTest, SecondLoadWithoutUnLoadChangesNothing) {
  TForm* form = MakeHost("MainFrm");
  lib.Load(0);
  TMenuItem* update = Settings(form)->Items(1);
  TMenuItem* report = Settings(form)->Items(2);
  int components = Settings(form)->ComponentCount();
  lib.Load(0);
  lib.Load(1);
  EXPECT_EQ(Captions(Settings(form)), (std::vector<AnsiString>{kHostItem, kUpdate, kReport}));
  EXPECT_EQ(Settings(form)->Items(1), update);
  EXPECT_EQ(Settings(form)->Items(2), report);
  EXPECT_EQ(Settings(form)->ComponentCount(), components);
  lib.UnLoad();
  EXPECT_EQ(Captions(Settings(form)), std::vector<AnsiString>{kHostItem});
  lib.UnLoad();  // a second UnLoad has nothing left to free
}

TEST_F(PluginTest, UnLoadLeavesHostItemsUntouched) {
  TForm* form = MakeHost("MainFrm");
  TMenuItem* host = Settings(form)->Items(0);
  int clicks = 0;
  host->OnClick = [&](TObject*) { ++clicks; };
  lib.Load(0);
  lib.UnLoad();
  ASSERT_EQ(Settings(form)->Count(), 1);
  EXPECT_EQ(Settings(form)->Items(0), host);
  EXPECT_EQ(Captions(form->Menu()->Items()), (std::vector<AnsiString>{"&\xD4\xE0\xE9\xEB", kSettings}));
  Application->Operator()->ClickMenu(kSettings + "|" + kHostItem);
  EXPECT_EQ(clicks, 1);
}

TEST_F(PluginTest, ScriptClicksBothItemsAndAnswersTheirBoxes) {
  MakeHost("MainFrm");
  lib.Load(0);
  THeadlessOperator* op = Application->Operator();
  // The script's names differ in case and hot-key markers, yet the clicks are recorded under the
  // menu's own captions. The cancel answer is consumed by the package dialog.
  op->RunScript(
      "cancel open\n"
      "click настройка|установить обновление мирсал из файла\n"
      "click &Настройка|Создать &отчет об ошибке\n");
  std::vector<TShown> shown = op->Shown();
  // Four entries: the update click, its open dialog cancelled with result 0, the report click, and
  // the report form.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].Kind, TShownKind::skMenuClick);
  EXPECT_EQ(shown[0].Caption, kSettings + "|" + kUpdate);
  // The install command asks for a package; cancelled, it does nothing more.
  EXPECT_EQ(shown[1].Kind, TShownKind::skOpenDialog);
  EXPECT_EQ(shown[1].Text, plugin::SPackageFilter);
  EXPECT_EQ(shown[1].Result, 0);
  EXPECT_EQ(shown[2].Kind, TShownKind::skMenuClick);
  // The report item opens its dialog; without steps the operator closes it.
  EXPECT_EQ(shown[3].Kind, TShownKind::skForm);
  EXPECT_EQ(win::AnsiToUtf8(shown[3].Caption), "Создание отчета об ошибке");
  EXPECT_TRUE(op->UnusedAnswers().empty());
  lib.UnLoad();
}

// The frame's own operations, linked in directly.
TEST_F(PluginTest, AddMenuItemReplacesByCaptionButAlwaysAddsSeparators) {
  // The root is a stack object with no owner, so its children are freed with it.
  TMenuItem root(nullptr);
  plugin::TtmpClass state;
  // A null parent adds nothing and yields null.
  EXPECT_EQ(plugin::AddMenuItem(nullptr, "x", &plugin::TtmpClass::ReportItemClick, &state), nullptr);
  bool aFreed = false;
  auto* a = new TProbeItem(nullptr, aFreed);
  a->SetCaption("&Abc");
  root.Add(a);
  plugin::AddMenuItem(&root, "-", &plugin::TtmpClass::ReportItemClick, &state);
  plugin::AddMenuItem(&root, "-", &plugin::TtmpClass::ReportItemClick, &state);
  TMenuItem* b = plugin::AddMenuItem(&root, "aBC", &plugin::TtmpClass::ReportItemClick, &state);
  // Both separators are kept. aBC replaces &Abc regardless of case and the ampersand: the old item
  // is freed, and the new one goes to the end, owned by the parent.
  EXPECT_EQ(Captions(&root), (std::vector<AnsiString>{"-", "-", "aBC"}));
  EXPECT_TRUE(aFreed);
  EXPECT_EQ(b->Owner(), &root);
}

TEST(PluginExports, OnlyLoadAndUnLoad) {
  std::string out;
  ASSERT_EQ(RunCommand("nm -D --defined-only '" + BinDir() + "/UpDate.so'", &out), 0);
  std::vector<std::string> names;
  std::istringstream lines(out);
  // Each nm line is split into address, type and name. A line without a third field leaves the
  // name empty and is skipped.
  for (std::string line; std::getline(lines, line);) {
    std::string addr, type, name;
    std::istringstream(line) >> addr >> type >> name;
    if (!name.empty()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  // After sorting, exactly Load and UnLoad must be exported, and nothing else.
  EXPECT_EQ(names, (std::vector<std::string>{"Load", "UnLoad"}));
}

}  // namespace
