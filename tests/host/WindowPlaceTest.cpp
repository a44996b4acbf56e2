// Where a form's window stays on a virtual display: a window manager may put
// a window elsewhere than the form asked; a later change of size alone (the
// report dialog collapsing to its progress panel) must leave it there, while a
// new Left or Top still moves it.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/TempDrive.h"
#include "tests/support/VirtualDisplay.h"
#include "vcl/Application.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace {

void Pump(int Milliseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
  while (std::chrono::steady_clock::now() < end) Fl::wait(0.05);
}

TEST(FltkWindowPlace, ANewSizeKeepsTheWindowWhereItWasPutANewLeftMovesIt) {
  if (!testing_support::VirtualDisplay::Available())
    GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
  // The FLTK back end stays bound to its first display: a process of its own.
  if (Application->BackEndKind() == TBackEndKind::Fltk)
    GTEST_SKIP() << "FLTK already started in this process";
  testing_support::TempDrive drive;
  testing_support::VirtualDisplay display;
  ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", display.Display().c_str(), 1);
  Application->Initialize(TBackEndKind::Fltk);

  auto* form = new TForm(Application);
  form->SetCaption("place");
  form->SetBounds(0, 0, 300, 400);
  form->Show();
  Pump(200);
  Fl_Window* window = Fl::first_window();
  ASSERT_NE(window, nullptr);

  window->position(250, 150);  // as a window manager places it
  Pump(200);
  form->SetHeight(175);
  Pump(200);
  EXPECT_EQ(window->x(), 250);
  EXPECT_EQ(window->y(), 150);
  EXPECT_EQ(window->h(), form->ClientHeight());  // Height counts the frame too
  EXPECT_LT(window->h(), 175);

  form->SetLeft(40);
  Pump(200);
  EXPECT_NEAR(window->x(), 40, 4);
  EXPECT_EQ(window->h(), form->ClientHeight());
  Application->DestroyComponents();
}

}  // namespace
