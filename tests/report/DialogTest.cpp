// The report dialog: what the form description gives it, its handlers, the
// progress formula, keys during a run, and a failure said as a failure.
#include <memory>

#include "report/SentDataUnit.h"
#include "tests/report/FormLayout.h"
#include "tests/report/ReportTestSupport.h"
#include "vcl/MessageBox.h"

namespace report_test {
namespace {

using namespace report;

// Tests for TForm1, driven both directly and through RunReport. Some tests build the form, compare
// it with kFormLayout and its fixed properties, and call handlers through Click and Fire. Others
// queue save and open answers and button presses on op before ShowModal, then read back what was
// shown. TProgressPoll is tested on its own against worked stage sequences. U turns the form's
// ANSI strings into UTF-8 so they can be compared with the UTF-8 literals here.
std::string U(const AnsiString& a) { return win::AnsiToUtf8(a); }

TEST_F(ReportTest, DialogStartsAsDesigned) {
  TForm1 form(nullptr);
  EXPECT_EQ(form.Name(), "Form1");
  EXPECT_EQ(U(form.Caption()), "Создание отчета об ошибке");
  EXPECT_EQ(form.BorderStyle(), TFormBorderStyle::bsToolWindow);
  EXPECT_EQ(form.ClientWidth(), 307);
  EXPECT_EQ(form.ClientHeight(), 507);
  EXPECT_EQ(form.Left(), 0);
  EXPECT_EQ(form.Top(), 0);
  EXPECT_EQ(form.Color(), clBtnFace);
  EXPECT_EQ(form.Font().Name(), "Tahoma");
  EXPECT_EQ(form.Font().Height(), -11);

  // Each listed control must exist as a TControl with a parent; a failed ASSERT here ends the
  // whole test, not just this entry.
  for (const TControlLayout& c : kFormLayout) {
    SCOPED_TRACE(c.Name);
    auto* control = dynamic_cast<TControl*>(form.FindComponent(c.Name));
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->Parent(), nullptr);
    EXPECT_EQ(control->Parent()->Name(), c.Parent);
    EXPECT_EQ(control->Left(), c.Left);
    EXPECT_EQ(control->Top(), c.Top);
    EXPECT_EQ(control->Width(), c.Width);
    EXPECT_EQ(control->Height(), c.Height);
    EXPECT_EQ(U(control->Caption()), c.Caption);
  }

  // Fonts and colours of their own; the rest take the form's.
  EXPECT_EQ(form.Label3->Font().Color(), clBlue);
  EXPECT_EQ(form.Label4->Font().Color(), clBlue);
  EXPECT_EQ(form.Label7->Font().Color(), clMaroon);
  EXPECT_EQ(form.Label7->Font().Style(), unsigned(fsItalic));
  EXPECT_EQ(form.Label6->Font().Color(), clBlue);
  EXPECT_EQ(form.Label6->Font().Style(), unsigned(fsBold));
  EXPECT_EQ(form.Label6->Font().Height(), -16);
  EXPECT_EQ(form.Label6->Font().Size(), 12);
  EXPECT_EQ(form.Label6->Alignment(), TAlignment::taCenter);
  EXPECT_FALSE(form.Label6->AutoSize());
  EXPECT_EQ(form.Label2->Font().Color(), clWindowText);
  EXPECT_EQ(form.Label2->Font().Height(), -11);

  // Defaults: a manual report, nothing ticked, the memo's first lines.
  EXPECT_FALSE(form.rbAll->Checked());
  EXPECT_TRUE(form.rbManual->Checked());
  // cbFile is in this list but not in the full-report list below, because the full report leaves
  // the attachment controls enabled.
  for (TCheckBox* b : {form.cbDB, form.cbDBTov, form.cbConfig, form.cbLog, form.cbFilList, form.cbReestr, form.cbFile}) {
    EXPECT_FALSE(b->Checked()) << b->Name();
    EXPECT_TRUE(b->Enabled()) << b->Name();
  }
  EXPECT_EQ(U(form.Memo1->Lines().Text()), "Дата и время:\r\nОписание:\r\n \r\n \r\n");
  EXPECT_EQ(form.Memo1->ScrollBars(), TScrollStyle::ssVertical);
  EXPECT_EQ(form.Edit1->Text(), "");
  EXPECT_FALSE(form.GroupBox3->Visible());
  EXPECT_EQ(form.g1->MinValue(), 0);
  EXPECT_EQ(form.g1->MaxValue(), 1000);
  EXPECT_EQ(form.g1->Progress(), 0);

  // The buttons: roles, results, anchors.
  EXPECT_EQ(form.BitBtn1->Kind(), TBitBtnKind::bkOK);
  EXPECT_TRUE(form.BitBtn1->Default());
  EXPECT_EQ(form.BitBtn1->ModalResult(), mrOk);
  EXPECT_EQ(form.BitBtn2->Kind(), TBitBtnKind::bkCancel);
  EXPECT_TRUE(form.BitBtn2->Cancel());
  EXPECT_EQ(form.BitBtn2->ModalResult(), mrCancel);
  // Both buttons are anchored right and bottom, which is why BitBtn1's Top follows the client
  // height in the run test below.
  for (TBitBtn* b : {form.BitBtn1, form.BitBtn2}) EXPECT_EQ(b->Anchors(), unsigned(akRight | akBottom));
  EXPECT_FALSE(form.SpeedButton1->TakesFocus());

  // Tab order: the report type, the memo, the manual boxes in their own
  // order, the buttons, the attachment.
  std::vector<TControl*> order;
  form.GetTabOrderList(order);
  std::vector<AnsiString> names;
  // Controls inside GroupBox3, the hidden run panel, are left out so only the normal layout's
  // order is checked.
  for (TControl* c : order)
    if (c->Parent() != form.GroupBox3) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<AnsiString>{"rbAll", "rbManual", "Memo1", "cbDB", "cbDBTov", "cbLog", "cbFilList",
                                             "cbReestr", "cbConfig", "BitBtn1", "BitBtn2", "Edit1", "cbFile"}));

  // The dialogs and the blinking timer.
  EXPECT_EQ(form.sd1->DefaultExt, "7z");
  EXPECT_EQ(form.sd1->FileName, "ErrorReport");
  EXPECT_EQ(U(form.sd1->Title), "Выберите файл для сохранения отчета об ошибке");
  EXPECT_EQ(form.sd1->Options, unsigned(ofHideReadOnly | ofNoChangeDir | ofEnableSizing));
  EXPECT_EQ(form.od1->Options, unsigned(ofHideReadOnly | ofNoChangeDir | ofEnableSizing));
  EXPECT_EQ(form.od1->Filter, "");
  EXPECT_EQ(form.od1->Title, "");
  EXPECT_EQ(form.Timer1->Interval(), 500u);
  EXPECT_TRUE(form.Timer1->Enabled());
}

TEST_F(ReportTest, FullReportGreysTheManualBoxesAndKeepsTheirTicks) {
  TForm1 form(nullptr);
  form.cbDB->SetChecked(true);
  form.cbLog->SetChecked(true);
  // Switching to the full report greys the manual boxes but keeps their ticks, so switching back
  // shows cbDB and cbLog still ticked.
  form.rbAll->Click();
  for (TCheckBox* b : {form.cbDB, form.cbDBTov, form.cbConfig, form.cbLog, form.cbFilList, form.cbReestr})
    EXPECT_FALSE(b->Enabled()) << b->Name();
  EXPECT_TRUE(form.cbFile->Enabled());
  EXPECT_TRUE(form.Edit1->Enabled());
  EXPECT_TRUE(form.SpeedButton1->Enabled());
  EXPECT_TRUE(form.GroupBox2->Enabled());
  form.rbManual->Click();
  for (TCheckBox* b : {form.cbDB, form.cbDBTov, form.cbConfig, form.cbLog, form.cbFilList, form.cbReestr})
    EXPECT_TRUE(b->Enabled()) << b->Name();
  EXPECT_TRUE(form.cbDB->Checked());
  EXPECT_TRUE(form.cbLog->Checked());
  EXPECT_FALSE(form.cbDBTov->Checked());
}

TEST_F(ReportTest, ChoosingTheFileToAttachFillsTheEditOnly) {
  TForm1 form(nullptr);
  // Answers are used in order, one per click: a path, then a cancel, then an empty string. Neither
  // the cancel nor the empty answer changes Edit1. An empty UnusedAnswers shows that every click
  // used exactly one answer.
  op->AnswerOpen("C:\\x\\photo.png");
  form.SpeedButton1->Click();
  EXPECT_EQ(form.Edit1->Text(), "C:\\x\\photo.png");
  // Choosing a file does not tick cbFile; the operator must still tick it.
  EXPECT_FALSE(form.cbFile->Checked());
  op->CancelOpen();
  form.SpeedButton1->Click();
  op->AnswerOpen("");
  form.SpeedButton1->Click();
  EXPECT_EQ(form.Edit1->Text(), "C:\\x\\photo.png");
  EXPECT_TRUE(op->UnusedAnswers().empty());
}

TEST_F(ReportTest, WarningBlinksMaroonAndRed) {
  TForm1 form(nullptr);
  std::vector<TColor> colours;
  // Label7 starts maroon, so each fire toggles it: the first gives red, the second maroon again,
  // and so on.
  for (int i = 0; i < 4; ++i) {
    form.Timer1->Fire();
    colours.push_back(form.Label7->Font().Color());
  }
  EXPECT_EQ(colours, (std::vector<TColor>{clRed, clMaroon, clRed, clMaroon}));
  // These pin the colour values: red 255 and maroon 128.
  EXPECT_EQ(clRed, 255);
  EXPECT_EQ(clMaroon, 128);
}

TEST_F(ReportTest, SaveDialogCancelledOrEmptyKeepsTheDialogAsItWas) {
  // The operator is scripted before the form exists. After OK, the save dialog is cancelled or
  // returns an empty name, the dialog stays open, and the operator then closes it, which gives
  // mrCancel.
  for (bool cancel : {true, false}) {
    op->Reset();
    if (cancel) op->CancelSave();
    else op->AnswerSave("");
    op->SetControl("cbDB", "1");
    op->PressButton("BitBtn1");  // the dialog stays; the operator then closes it
    TForm1 form(nullptr);
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_TRUE(form.cbDB->Checked());
    EXPECT_FALSE(form.GroupBox3->Visible());
    // An unchanged 507 shows the dialog never collapsed to its run panel, and the check below
    // shows no message box was shown.
    EXPECT_EQ(form.ClientHeight(), 507);
    EXPECT_TRUE(op->UnusedAnswers().empty());
    for (const TShown& s : op->Shown()) EXPECT_NE(s.Kind, TShownKind::skMessageBox);
  }
  EXPECT_FALSE(drive.Exists("KORA/Office/ErrorReport"));
}

TEST_F(ReportTest, FinalMessageNamesThePathWithTheSaveDialogsExtension) {
  drive.WriteFile("out/.keep", "");
  // The path has no extension, so the save dialog's DefaultExt "7z" is added. The final message
  // and the archive therefore use report.7z, and no file named report appears.
  TReportRun run = RunReport({}, "C:\\out\\report");
  EXPECT_EQ(run.Final(), Created());  // C:\out\report.7z
  EXPECT_EQ(run.SaveDialogs, 1);
  EXPECT_TRUE(ArchiveTestsGood(ArchiveHost()));
  EXPECT_FALSE(drive.Exists("out/report"));
}

TEST_F(ReportTest, GaugeIsTheStageTimesTenPlusThePollsInIt) {
  struct Case {
    std::vector<int32_t> stages;  // the stage seen at each poll
    int last;                     // the value of the last poll
  } cases[] = {
      {{0}, 1},
      {{0, 0, 0}, 3},
      {{0, 1, 12, 60}, 601},
      {{60, 60, 65}, 651},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 25},  // a long stage runs into the next range
      {{65, 100}, 1001},
  };
  // A new stage restarts the poll count. For {0, 1, 12, 60} the values are 0*10+1=1, then 11, 121
  // and 601. Fifteen polls of stage 1 give 10+15=25, past the start of stage 2's range.
  for (const Case& c : cases) {
    TProgressPoll poll;
    int value = 0;
    for (int32_t s : c.stages) value = poll.Next(s);
    EXPECT_EQ(value, c.last);
  }
  TForm1 form(nullptr);
  // 1001 is above MaxValue, so the gauge shows 1000 and 100 percent.
  form.g1->SetProgress(1001);
  EXPECT_EQ(form.g1->Progress(), 1000);  // shown full
  EXPECT_EQ(form.g1->PercentDone(), 100);
}

TEST_F(ReportTest, DuringARunEnterIsIgnoredAndACloseWaitsForItsEnd) {
  drive.WriteFile("out/.keep", "");
  op->AnswerSave(ArchiveWin());
  op->PressButton("BitBtn1");
  TForm1 form(nullptr);
  // The operator's keys while the dialog polls the worker.
  struct TKeys {
    int Pressed = 0;
    bool StillOpen = true;
  } keys;
  // The timer has the form as its owner and ticks every 1 ms. It acts once, on the first tick
  // after GroupBox3 becomes visible during the run. At that point it presses Enter and Escape,
  // asks the form to close, and records whether the form is still open and modal.
  auto* presser = new TTimer(&form);
  presser->SetInterval(1);
  presser->OnTimer = [&](TObject*) {
    if (!form.GroupBox3->Visible() || keys.Pressed > 0) return;
    ++keys.Pressed;
    form.DialogKey(VK_RETURN);
    form.DialogKey(VK_ESCAPE);
    form.Close();
    keys.StillOpen = form.Visible() && form.Modal();
  };
  // Despite those keys, the run ends with mrOk, exactly one save dialog and exactly one message
  // box.
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(keys.Pressed, 1);
  EXPECT_TRUE(keys.StillOpen);
  int saves = 0, boxes = 0;
  for (const TShown& s : op->Shown()) {
    saves += s.Kind == TShownKind::skSaveDialog;
    boxes += s.Kind == TShownKind::skMessageBox;
  }
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(ArchiveTestsGood(ArchiveHost()));
  // The dialog collapsed to its panel, the buttons moved up behind it.
  EXPECT_EQ(form.Height(), 175);
  EXPECT_EQ(form.GroupBox3->Top(), 1);
  EXPECT_EQ(form.BitBtn1->Top(), 474 - (507 - form.ClientHeight()));
}

// Each block is a separate run on the same station. Every failure must start with the not-created
// prefix, and the staging directory must be gone afterwards.
TEST_F(ReportTest, FailuresAreSaidAsFailuresAndTheStagingGoes) {
  MakeStation();
  {
    // The library path variable is set only inside this block, so later blocks use the real
    // library.
    TEnvVar noLibrary("SEVENZIP_LIB", "/nonexistent/7z.so");
    TReportRun run = RunReport({{"rbAll", "1"}});
    EXPECT_EQ(run.Final(), "Отчет не создан:\r\nне найдена библиотека архиватора 7-Zip (7za.dll)");
    EXPECT_FALSE(drive.Exists("out/report.7z"));
    EXPECT_FALSE(drive.Exists("KORA/Office/ErrorReport"));
  }
  {
    // The archive's directory does not exist: the library cannot write it.
    TReportRun run = RunReport({}, "C:\\nowhere\\report.7z");
    EXPECT_EQ(run.Final(), "Отчет не создан:\r\nпуть не найден\r\n(The system cannot find the path specified)");
    EXPECT_FALSE(drive.Exists("KORA/Office/ErrorReport"));
  }
  {
    // A read-only file in the archive's place: not replaced, and said in words.
    drive.WriteFile("out/report.7z", "kept");
    // The existing archive is made read-only. Its content "kept" must survive, and it is removed
    // afterwards so later blocks do not see it.
    RunCommand("chmod a-w " + Quote(ArchiveHost()));
    TReportRun run = RunReport({});
    EXPECT_EQ(run.Final(), "Отчет не создан:\r\nнет доступа к файлу или папке\r\n(Access is denied)");
    EXPECT_EQ(drive.ReadFile("out/report.7z"), "kept");
    EXPECT_FALSE(drive.Exists("KORA/Office/ErrorReport"));
    RunCommand("rm -f " + Quote(ArchiveHost()));
  }
  {
    // The archive would go with the staging directory: refused, and an
    // earlier run's leftover there is not touched.
    drive.WriteFile("KORA/Office/ErrorReport/stale.txt", "x");
    // A lowercase spelling of the staging directory is refused. The stale file still being there
    // shows the refusal comes before the leftover staging is cleared.
    TReportRun run = RunReport({}, "C:\\kora\\office\\errorreport\\r.7z");
    EXPECT_EQ(run.Final(), "Отчет не создан:\r\nархив отчета не может лежать в рабочей папке C:\\KORA\\Office\\ErrorReport\\");
    EXPECT_TRUE(drive.Exists("KORA/Office/ErrorReport/stale.txt"));
    EXPECT_FALSE(drive.Exists("KORA/Office/ErrorReport/r.7z"));
  }
  {
    // A file where the staging directory's parent should be.
    RunCommand("rm -rf " + Quote(drive.Host("KORA/Office")));
    drive.WriteFile("KORA/Office", "not a directory");
    TReportRun run = RunReport({});
    EXPECT_EQ(run.Final().rfind("Отчет не создан:\r\n", 0), 0u) << run.Final();
    EXPECT_GT(run.Final().size(), std::string("Отчет не создан:\r\n").size());
    EXPECT_FALSE(drive.Exists("out/report.7z"));
  }
}

}  // namespace
}  // namespace report_test
