// The error report dialog in a real window (FLTK on a virtual display): every
// control where it was designed and with its caption, the warning blinking,
// and a report run with the dialog collapsed to its moving gauge.
#include <gtest/gtest.h>
// After gtest: the X11 headers under fl_draw.H define macros gtest uses as names.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "platform/CodePages.h"
#include "plugin/tmpClass.h"
#include "report/SentDataUnit.h"
#include "tests/report/FormLayout.h"
#include "tests/support/TempDrive.h"
#include "tests/support/VirtualDisplay.h"
#include "vcl/Application.h"

using namespace vcl;
using report::TForm1;

namespace {

// The save dialog answered by the test: the real one waits for a person.
class TAnsweredSave : public TSaveDialog {
 public:
  TAnsweredSave(TComponent* Owner, const AnsiString& Answer) : TSaveDialog(Owner), FAnswer(Answer) {}
  bool Execute() override {
    FileName = FAnswer;
    return true;
  }

 private:
  AnsiString FAnswer;
};

// Every widget of the window by the control it shows (peers keep the control
// in user_data).
void CollectWidgets(Fl_Widget* w, std::map<const void*, Fl_Widget*>& out) {
  if (w->user_data()) out[w->user_data()] = w;
  if (auto* g = w->as_group())
    for (int i = 0; i < g->children(); ++i) CollectWidgets(g->child(i), out);
}

// A caption as FLTK shows it: UTF-8 lines, '@' doubled (not a symbol).
std::string Shown(const char* caption) {
  std::string out;
  for (const char* p = caption; *p; ++p) {
    if (*p == '\r') continue;
    if (*p == '@') out += '@';
    out += *p;
  }
  return out;
}

// With STATION_SCREENSHOT_DIR set, the window's pixels go to NAME.ppm there.
void Screenshot(Fl_Window* window, const char* name) {
  const char* dir = std::getenv("STATION_SCREENSHOT_DIR");
  if (!dir) return;
  Fl::flush();
  window->make_current();
  uchar* pixels = fl_read_image(nullptr, 0, 0, window->w(), window->h());
  std::string path = std::string(dir) + "/" + name + ".ppm";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fprintf(f, "P6\n%d %d\n255\n", window->w(), window->h());
    std::fwrite(pixels, 3, static_cast<size_t>(window->w() * window->h()), f);
    std::fclose(f);
  }
  delete[] pixels;
}

void Pump(int Milliseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
  while (std::chrono::steady_clock::now() < end) Fl::wait(0.05);
}

// While the report runs: the gauge's widget values, and the final message
// box answered with its OK button.
struct TRunWatch {
  Fl_Window* Form = nullptr;
  Fl_Widget* Gauge = nullptr;
  TGauge* g1 = nullptr;
  std::vector<int> Progress;
  int PanelHeight = 0;
  bool ShotTaken = false;
  bool Answered = false;
  Fl_Window* Message = nullptr;
};

void Watch(void* data) {
  auto* w = static_cast<TRunWatch*>(data);
  if (w->Gauge->visible_r() && (w->Progress.empty() || w->Progress.back() != w->g1->Progress())) {
    w->Progress.push_back(w->g1->Progress());
    w->PanelHeight = w->Form->h();
    if (!w->ShotTaken && w->g1->Progress() > 0) {
      Screenshot(w->Form, "report-progress");
      w->ShotTaken = true;
    }
  }
  for (Fl_Window* win = Fl::first_window(); win; win = Fl::next_window(win)) {
    if (win == w->Form || !win->shown() || !win->visible()) continue;
    // Answered one tick after it appeared, once it has been drawn.
    if (w->Message != win) {
      w->Message = win;
      break;
    }
    for (int i = 0; i < win->children(); ++i)
      if (auto* b = dynamic_cast<Fl_Button*>(win->child(i)); b && b->label() && std::string(b->label()) == "OK") {
        w->Answered = true;
        b->do_callback();
        break;
      }
  }
  Fl::repeat_timeout(0.05, Watch, data);
}

TEST(ReportDialogWindow, LooksAsDesignedBlinksAndShowsTheGaugeMoving) {
  if (!testing_support::VirtualDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
  // The FLTK back end, once chosen, stays bound to its display: this test
  // needs a process of its own (ctest runs each test alone).
  if (Application->BackEndKind() == TBackEndKind::Fltk) GTEST_SKIP() << "FLTK already started in this process";
  testing_support::TempDrive drive;
  // Random bytes pack slowly: the run lasts some polls, and the gauge moves.
  drive.WriteFile("KORA/DB/.keep", "");
  testing_support::RunCommand("head -c 6000000 /dev/urandom > '" + drive.Host("KORA/DB/MIRSALDB.FDB") + "'");
  drive.WriteFile("out/.keep", "");
  testing_support::VirtualDisplay display;
  ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", display.Display().c_str(), 1);
  Application->Initialize(TBackEndKind::Fltk);

  TForm1 form(nullptr);
  form.Show();
  Pump(200);
  Fl_Window* window = Fl::first_window();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->label(), "Создание отчета об ошибке");
  // At the screen's top-left corner (FLTK leaves room for a frame it expects).
  EXPECT_LE(window->x(), 4);
  EXPECT_LE(window->y(), 24);
  EXPECT_EQ(window->w(), 307);
  EXPECT_EQ(window->h(), 507);

  std::map<const void*, Fl_Widget*> widgets;
  CollectWidgets(window, widgets);
  std::map<std::string, std::pair<int, int>> origin = {{"Form1", {0, 0}}};
  for (const report_test::TControlLayout& c : report_test::kFormLayout) {
    SCOPED_TRACE(c.Name);
    const void* control = form.FindComponent(c.Name);
    ASSERT_EQ(widgets.count(control), 1u);
    Fl_Widget* w = widgets[control];
    auto [px, py] = origin.at(c.Parent);
    EXPECT_EQ(w->x(), px + c.Left);
    EXPECT_EQ(w->y(), py + c.Top);
    EXPECT_EQ(w->w(), c.Width);
    EXPECT_EQ(w->h(), c.Height);
    if (*c.Caption) {
      EXPECT_STREQ(w->label(), Shown(c.Caption).c_str());
    }
    origin[c.Name] = {px + c.Left, py + c.Top};
    EXPECT_EQ(w->visible_r() != 0, c.Parent != std::string("GroupBox3") && c.Name != std::string("GroupBox3"));
  }
  Fl_Widget* label6 = widgets[form.Label6];
  EXPECT_EQ(label6->labelsize(), 16);
  EXPECT_EQ(label6->labelfont(), widgets[form.Label5]->labelfont() + FL_BOLD);
  EXPECT_EQ(dynamic_cast<Fl_Button*>(widgets[form.rbManual])->value(), 1);
  EXPECT_EQ(dynamic_cast<Fl_Button*>(widgets[form.rbAll])->value(), 0);
  EXPECT_EQ(widgets[form.SpeedButton1]->visible_focus(), 0u);
  auto* memo = dynamic_cast<Fl_Text_Editor*>(widgets[form.Memo1]);
  ASSERT_NE(memo, nullptr);
  char* memoText = memo->buffer()->text();
  EXPECT_STREQ(memoText, "Дата и время:\nОписание:\n \n ");
  free(memoText);
  // What the operator types reaches the controls.
  memo->buffer()->append("\nТРК 3");
  EXPECT_EQ(form.Memo1->Lines().Count(), 5);
  EXPECT_EQ(win::AnsiToUtf8(form.Memo1->Lines()[4]), "ТРК 3");
  auto* edit = dynamic_cast<Fl_Input*>(widgets[form.Edit1]);
  ASSERT_NE(edit, nullptr);
  edit->value("/tmp/фото.png");
  edit->do_callback();
  EXPECT_EQ(win::AnsiToUtf8(form.Edit1->Text()), "/tmp/фото.png");
  Screenshot(window, "report-dialog");

  // The warning alternates maroon and red every half second.
  Fl_Widget* label7 = widgets[form.Label7];
  std::vector<Fl_Color> colours;
  for (int i = 0; i < 12 && colours.size() < 3; ++i) {
    if (colours.empty() || colours.back() != label7->labelcolor()) colours.push_back(label7->labelcolor());
    Pump(150);
  }
  ASSERT_GE(colours.size(), 3u);
  EXPECT_EQ(colours[0], colours[2]);
  for (Fl_Color c : colours)
    EXPECT_TRUE(c == fl_rgb_color(128, 0, 0) || c == fl_rgb_color(255, 0, 0)) << c;

  // Clicking the options works through the widgets.
  widgets[form.rbAll]->do_callback();
  EXPECT_TRUE(form.rbAll->Checked());
  EXPECT_FALSE(widgets[form.cbDB]->active_r());
  widgets[form.rbManual]->do_callback();
  EXPECT_TRUE(widgets[form.cbDB]->active_r());

  // A run: the dialog collapses to its panel and the gauge moves.
  form.sd1 = new TAnsweredSave(&form, "C:\\out\\report.7z");
  TRunWatch watch;
  watch.Form = window;
  watch.Gauge = widgets[form.g1];
  watch.g1 = form.g1;
  Fl::add_timeout(0.05, Watch, &watch);
  form.cbDB->SetChecked(true);
  widgets[form.BitBtn1]->do_callback();
  Fl::remove_timeout(Watch, &watch);
  EXPECT_TRUE(watch.Answered);
  EXPECT_EQ(form.ModalResult(), mrOk);
  EXPECT_EQ(watch.PanelHeight, 175 - 16 - 2 * 3);  // the client area of the outer height 175
  ASSERT_GE(watch.Progress.size(), 2u);
  EXPECT_EQ(watch.Progress.back(), 1000);
  EXPECT_EQ(widgets[form.GroupBox3]->y(), 1);
  EXPECT_EQ(widgets[form.BitBtn1]->y(), 474 - (507 - 153));
  EXPECT_EQ(testing_support::RunCommand("7z t -p914 '" + drive.Host("out/report.7z") + "' >/dev/null 2>&1"), 0);
  form.Hide();

  // The menu command's own dialog, modal: "Отменить" ends it, and it is freed.
  Fl::add_timeout(0.3, [](void*) {
    for (Fl_Window* win = Fl::first_window(); win; win = Fl::next_window(win)) {
      std::map<const void*, Fl_Widget*> all;
      CollectWidgets(win, all);
      for (auto& [control, widget] : all)
        if (widget->label() && std::string(widget->label()) == "Отменить") return widget->do_callback();
    }
  });
  plugin::TtmpClass state;
  state.ReportItemClick(nullptr);
  EXPECT_EQ(Fl::first_window(), nullptr);
}

}  // namespace
