/*
 * Holds the process-wide application and screen objects and passes their work to a back end: a
 * headless one from construction, swapped for the FLTK module when Initialize asks for it. Message
 * pumping runs only on the thread recorded as the UI thread, while message boxes asked for
 * elsewhere take the back end's cross-thread path. Cursor changes on the screen go to the current
 * back end.
 */
#include "vcl/Application.h"

#include "platform/System.h"
#include "vcl/BackEnd.h"
#include "vcl/Forms.h"

namespace vcl {

// Never freed: FLTK keeps state of its own until the process ends.
std::unique_ptr<TBackEnd> CreateFltkBackEnd() {
  const win::HMODULE module = win::LoadLibraryBeside("libvcl-fltk.so");
  auto* create = module ? reinterpret_cast<TBackEnd* (*)()>(win::GetProcAddress(module, "VclCreateFltkBackEnd"))
                        : nullptr;
  // A library that cannot be loaded reports the loader's last error; a library that loads but
  // lacks the entry point reports that instead.
  if (!create)
    throw EOutOfResources("The window back end libvcl-fltk.so cannot be loaded: " +
                          (module ? AnsiString("it lacks VclCreateFltkBackEnd") : AnsiString(win::LastLoadError())));
  return std::unique_ptr<TBackEnd>(create());
}

TApplication::TApplication()
    : TComponent(nullptr), FBackEnd(CreateHeadlessBackEnd()), FUiThread(std::this_thread::get_id()) {}

TApplication::~TApplication() = default;

void TApplication::Initialize(TBackEndKind Kind) {
  // Re-recorded on every call, so the thread that calls Initialize becomes the UI thread even when
  // the back end is kept.
  FUiThread = std::this_thread::get_id();
  if (Kind == FKind) return;
  FBackEnd = Kind == TBackEndKind::Fltk ? CreateFltkBackEnd() : CreateHeadlessBackEnd();
  FKind = Kind;
}

THeadlessOperator* TApplication::Operator() const { return FBackEnd->Operator(); }

void TApplication::Run() {
  if (FMainForm && !FTerminated) FMainForm->Show();
  FBackEnd->RunLoop();
}

void TApplication::ProcessMessages() {
  // Called from any other thread it does nothing rather than pump the loop there.
  if (InUiThread()) FBackEnd->ProcessMessages();
}

void TApplication::HandleMessage() {
  if (InUiThread()) FBackEnd->HandleMessage();
}

void TApplication::Terminate() {
  FTerminated = true;
  FBackEnd->Terminated();
}

int TApplication::MessageBox(const char* Text, const char* Caption, unsigned Flags) {
  // Null pointers become empty strings before they reach the back end.
  AnsiString text = Text ? Text : "";
  AnsiString caption = Caption ? Caption : "";
  return InUiThread() ? FBackEnd->MessageBox(text, caption, Flags)
                      : FBackEnd->MessageBoxFromThread(text, caption, Flags);
}

void TApplication::DestroyComponents() {
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
}

void TScreen::SetCursor(TCursor Value) {
  FCursor = Value;
  Application->BackEnd().CursorChanged(Value);
}

// Both exist from the loading of the library to the end of the process, as the
// host and every plug-in expect them to.
TApplication* Application = new TApplication;
TScreen* Screen = new TScreen;

}  // namespace vcl
