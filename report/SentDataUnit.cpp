#include "report/SentDataUnit.h"

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "report/Texts.h"
#include "vcl/Application.h"
#include "vcl/FormReader.h"
#include "vcl/MessageBox.h"

namespace report {

using namespace vcl;

// The form description, built in from resources/SentDataUnit.dfm.
extern const unsigned char SentDataUnit_dfm_Data[];
extern const size_t SentDataUnit_dfm_Size;

namespace {

// The report being made, from the start of the worker to its free.
TErrReportThread* ErrReportThread = nullptr;

template <class T>
void Bind(const TForm1* Form, T*& Field, const char* Name) {
  Field = dynamic_cast<T*>(Form->FindComponent(Name));
  if (!Field) throw EReadError(AnsiString("Form description: ") + Name + " missing or of another class");
}

}  // namespace

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
  const std::map<AnsiString, TNotifyEvent> methods = {
      {"rbAllClick", BindMethod(this, &TForm1::rbAllClick)},
      {"SpeedButton1Click", BindMethod(this, &TForm1::SpeedButton1Click)},
      {"Timer1Timer", BindMethod(this, &TForm1::Timer1Timer)},
      {"BitBtn1Click", BindMethod(this, &TForm1::BitBtn1Click)},
  };
  std::string_view text(reinterpret_cast<const char*>(SentDataUnit_dfm_Data), SentDataUnit_dfm_Size);
  ReadForm(this, text, [&](const AnsiString& Name) {
    auto it = methods.find(Name);
    return it == methods.end() ? TNotifyEvent() : it->second;
  });
  Bind(this, Label1, "Label1");
  Bind(this, Label3, "Label3");
  Bind(this, Label4, "Label4");
  Bind(this, SpeedButton1, "SpeedButton1");
  Bind(this, Label7, "Label7");
  Bind(this, GroupBox1, "GroupBox1");
  Bind(this, Label2, "Label2");
  Bind(this, Bevel1, "Bevel1");
  Bind(this, Bevel2, "Bevel2");
  Bind(this, rbAll, "rbAll");
  Bind(this, rbManual, "rbManual");
  Bind(this, Memo1, "Memo1");
  Bind(this, GroupBox2, "GroupBox2");
  Bind(this, cbDB, "cbDB");
  Bind(this, cbDBTov, "cbDBTov");
  Bind(this, cbConfig, "cbConfig");
  Bind(this, cbLog, "cbLog");
  Bind(this, cbFilList, "cbFilList");
  Bind(this, cbReestr, "cbReestr");
  Bind(this, BitBtn1, "BitBtn1");
  Bind(this, BitBtn2, "BitBtn2");
  Bind(this, Edit1, "Edit1");
  Bind(this, cbFile, "cbFile");
  Bind(this, GroupBox3, "GroupBox3");
  Bind(this, g1, "g1");
  Bind(this, Label5, "Label5");
  Bind(this, Label6, "Label6");
  Bind(this, od1, "od1");
  Bind(this, sd1, "sd1");
  Bind(this, Timer1, "Timer1");
}

void TForm1::rbAllClick(TObject*) {
  for (TCheckBox* box : {cbDB, cbDBTov, cbConfig, cbLog, cbFilList, cbReestr}) box->SetEnabled(!rbAll->Checked());
}

void TForm1::SpeedButton1Click(TObject*) {
  od1->FileName.clear();
  if (!od1->Execute() || od1->FileName.empty()) return;
  Edit1->SetText(od1->FileName);
}

void TForm1::Timer1Timer(TObject*) {
  Label7->Font().SetColor(Label7->Font().Color() == clRed ? clMaroon : clRed);
}

TReportChoices TForm1::Choices() const {
  TReportChoices c;
  c.All = rbAll->Checked();
  c.Manual = rbManual->Checked();
  c.DB = cbDB->Checked();
  c.DBTov = cbDBTov->Checked();
  c.Config = cbConfig->Checked();
  c.Log = cbLog->Checked();
  c.FilList = cbFilList->Checked();
  c.Reestr = cbReestr->Checked();
  c.File = cbFile->Checked();
  c.FileName = Edit1->Text();
  for (int i = 0; i < Memo1->Lines().Count(); ++i) c.Lines.push_back(Memo1->Lines()[i]);
  return c;
}

void TForm1::BitBtn1Click(TObject*) {
  // Enter while a report runs presses "Создать" again: that run goes on and
  // no second one starts.
  if (FWorking) return;
  if (!sd1->Execute() || sd1->FileName.empty()) {
    SetModalResult(mrNone);
    return;
  }
  const AnsiString archiveName = sd1->FileName;
  FCreated = false;

  // Only the progress panel stays in view; the buttons, anchored to the
  // bottom, move up behind it.
  GroupBox3->Show();
  GroupBox3->SetTop(1);
  SetHeight(175);

  FWorking = true;
  struct TWorkingGuard {
    bool& Working;
    ~TWorkingGuard() {
      Working = false;
      ErrReportThread = nullptr;
    }
  } workingGuard{FWorking};
  // Freed (after waiting for its end) also when the loop is left by an exception.
  auto thread = std::make_unique<TErrReportThread>(true);
  ErrReportThread = thread.get();
  ErrReportThread->FForm = this;
  ErrReportThread->FRunning = true;
  ErrReportThread->FStage = 0;
  ErrReportThread->FArchiveName = archiveName;
  ErrReportThread->FChoices = Choices();
  ErrReportThread->Start();

  TProgressPoll poll;
  while (ErrReportThread->FRunning) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    g1->SetProgress(poll.Next(ErrReportThread->FStage));
  }
  ErrReportThread->WaitFor();
  const bool created = ErrReportThread->Created();
  FCreated = created;
  // An exception that ended the worker outside its guarded steps is the reason too.
  const AnsiString failure =
      ErrReportThread->Failure().empty() ? ErrReportThread->FatalExceptionMessage() : ErrReportThread->Failure();
  thread.reset();

  AnsiString text = created ? SReportCreated + archiveName : SReportNotCreated + failure;
  win::MessageBoxA(nullptr, text.c_str(), "", win::MB_OK | win::MB_TASKMODAL | win::MB_TOPMOST);
  // A close asked for during the run (Escape, the close box) has waited for
  // its end; the dialog closes now either way.
  SetModalResult(mrOk);
}

int TProgressPoll::Next(int32_t Stage) {
  if (Stage != FLastStage) FTicks = 0;
  ++FTicks;
  FLastStage = Stage;
  return Stage * 10 + FTicks;
}

}  // namespace report
