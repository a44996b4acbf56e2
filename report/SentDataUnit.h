#pragma once
// TForm1: the modal dialog "Создание отчета об ошибке". Its controls, their
// places, captions and defaults come from the form description built in
// (resources/SentDataUnit.dfm); its behaviour is the four handlers below.
// "Создать" asks where the archive goes, collapses the dialog to its progress
// panel, runs TErrReportThread and polls it, then says whether the report was
// made. Everything here runs on the UI thread.
#include <cstdint>

#include "report/ErrReportThread.h"
#include "vcl/Buttons.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Gauges.h"
#include "vcl/StdCtrls.h"

namespace report {

using vcl::TBevel;
using vcl::TBitBtn;
using vcl::TCheckBox;
using vcl::TComponent;
using vcl::TEdit;
using vcl::TForm;
using vcl::TGauge;
using vcl::TGroupBox;
using vcl::TLabel;
using vcl::TMemo;
using vcl::TObject;
using vcl::TOpenDialog;
using vcl::TRadioButton;
using vcl::TSaveDialog;
using vcl::TSpeedButton;
using vcl::TTimer;

class TForm1 : public TForm {
 public:
  // Reads the form description; EReadError when it does not fit this class.
  explicit TForm1(TComponent* AOwner);

  TLabel* Label1 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TSpeedButton* SpeedButton1 = nullptr;
  TLabel* Label7 = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TLabel* Label2 = nullptr;
  TBevel* Bevel1 = nullptr;
  TBevel* Bevel2 = nullptr;
  TRadioButton* rbAll = nullptr;
  TRadioButton* rbManual = nullptr;
  TMemo* Memo1 = nullptr;
  TGroupBox* GroupBox2 = nullptr;
  TCheckBox* cbDB = nullptr;
  TCheckBox* cbDBTov = nullptr;
  TCheckBox* cbConfig = nullptr;
  TCheckBox* cbLog = nullptr;
  TCheckBox* cbFilList = nullptr;
  TCheckBox* cbReestr = nullptr;
  TBitBtn* BitBtn1 = nullptr;
  TBitBtn* BitBtn2 = nullptr;
  TEdit* Edit1 = nullptr;
  TCheckBox* cbFile = nullptr;
  TGroupBox* GroupBox3 = nullptr;
  TGauge* g1 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label6 = nullptr;
  TOpenDialog* od1 = nullptr;
  TSaveDialog* sd1 = nullptr;
  TTimer* Timer1 = nullptr;

  // "Полный отчет" greys the six manual boxes out (keeping their ticks).
  void rbAllClick(TObject* Sender);
  // "...": the chosen file's path goes into Edit1 (cbFile is left alone).
  void SpeedButton1Click(TObject* Sender);
  // The warning blinks maroon and red.
  void Timer1Timer(TObject* Sender);
  // "Создать" (also Enter); ignored while a report runs.
  void BitBtn1Click(TObject* Sender);

  // The operator's choices as the dialog shows them now.
  TReportChoices Choices() const;
  // Whether the last "Создать" made a report that was checked in its place.
  bool ReportCreated() const { return FCreated; }

 private:
  bool FWorking = false;
  bool FCreated = false;
};

// The gauge of the polling loop: the stage times ten plus the polls since the
// stage last changed (uncapped: a long stage runs into the next one's range).
class TProgressPoll {
 public:
  int Next(int32_t Stage);

 private:
  int FTicks = 0;
  int32_t FLastStage = 0;
};

}  // namespace report
