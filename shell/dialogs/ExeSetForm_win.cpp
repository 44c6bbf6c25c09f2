// TEXESetForm; see ExeSetForm_win.h.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "Commands_win.h"
#include "ExeSetForm_win.h"

#include <vector>

#include "Classes.h"
#include "ExeSettingsRewrite.h"
#include "NewOutput.h"
#include "NoiseEditorForm_win.h"
#include "SettingsFile.h"
#include "SettingsControls_win.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

namespace {

// Help topics for the "说明" button and the help message: the first when the form edits an existing
// EXE, the second for the other callers.
const char* const kExistingExeTopic = "(实战)修改EXE播放设置.htm";
const char* const kSettingsTopic = "(录像模式)基本设置.htm#EXE播放设置";

// Messages for the recode branch of "确定(&Y)": refusing a target that names the source, the
// operations lossy sound rules out, and the rewrite's failure or success. The success text has the
// target path appended to it.
const char* const kSameAsSource = "不能和原文件重名";
const char* const kLossySoundLimits =
    "声音转成有损压缩后得到的EXE不支持以下操作:转成flash 转成asf 转成avi 转成lx EXE截取 EXE合成,如有需要请保存原来文件";
const char* const kRewriteFailed = "转换声音压缩方式失败";
const char* const kRewriteDone = "转换声音压缩方式成功,新文件被保存为";

// A path made whole against the current folder, as Windows compares names.
AnsiString fullPath(const AnsiString& path) {
  // The CP936 path is widened so that GetFullPathNameW can resolve it against the current folder.
  const std::wstring w = Cp936ToWide(path);
  wchar_t buffer[4096];
  const DWORD n = GetFullPathNameW(w.c_str(), 4096, buffer, nullptr);
  // A result of 0 means failure, and one of 4096 or more means the buffer was too short. Both fall
  // back to the path as typed, so the comparison still runs, on the unresolved name.
  return n > 0 && n < 4096 ? WideToCp936(std::wstring(buffer, n)) : path;
}

// The system's temporary folder + name.
AnsiString tempFile(const char* name) {
  wchar_t folder[MAX_PATH + 1] = {};
  // GetTempPathW returns the length without the NUL, or a larger size when the buffer is short.
  // Any result outside 1..MAX_PATH leaves the folder empty, and the bare name is returned.
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  AnsiString path = n > 0 && n <= MAX_PATH ? WideToCp936(folder) : AnsiString();
  // AnsiString indexes from 1, so path[path.Length()] is the last character. A separator is added
  // only when it is missing: "C:\Temp" becomes "C:\Temp\" before the name is appended.
  if (!path.IsEmpty() && path[path.Length()] != '\\') path = path + "\\";
  return path + name;
}

}  // namespace

// The layout is loaded by the class name; DeclareMembers names the components and handlers it
// binds to the members.
TEXESetForm::TEXESetForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TEXESetForm"); }

void TEXESetForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Shape1);
  LAYOUT_COMPONENT(b, RadioButton1);
  LAYOUT_COMPONENT(b, RadioButton2);
  LAYOUT_COMPONENT(b, RadioButton3);
  LAYOUT_COMPONENT(b, RadioButton4);
  LAYOUT_COMPONENT(b, RadioButton5);
  LAYOUT_COMPONENT(b, RadioButton6);
  LAYOUT_COMPONENT(b, RadioButton7);
  LAYOUT_COMPONENT(b, RadioButton8);
  LAYOUT_COMPONENT(b, RadioButton9);
  LAYOUT_COMPONENT(b, RadioButton10);
  LAYOUT_COMPONENT(b, RadioButton11);
  LAYOUT_COMPONENT(b, RadioButton12);
  LAYOUT_COMPONENT(b, RadioButton13);
  LAYOUT_COMPONENT(b, RadioButton14);
  LAYOUT_COMPONENT(b, RadioButton15);
  LAYOUT_COMPONENT(b, RadioButton16);
  LAYOUT_COMPONENT(b, Edit1);
  LAYOUT_COMPONENT(b, Edit2);
  LAYOUT_COMPONENT(b, Edit3);
  LAYOUT_COMPONENT(b, CheckBox1);
  LAYOUT_COMPONENT(b, CheckBox2);
  LAYOUT_COMPONENT(b, CheckBox3);
  LAYOUT_COMPONENT(b, CheckBox4);
  LAYOUT_COMPONENT(b, CheckBox5);
  LAYOUT_COMPONENT(b, CheckBox6);
  LAYOUT_COMPONENT(b, CheckBox7);
  LAYOUT_COMPONENT(b, CheckBox8);
  LAYOUT_COMPONENT(b, CheckBox9);
  LAYOUT_COMPONENT(b, CheckBox10);
  LAYOUT_COMPONENT(b, CheckBox16);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, Button3);
  LAYOUT_COMPONENT(b, SpeedButton14);
  LAYOUT_COMPONENT(b, ColorDialog1);
  LAYOUT_HANDLER(b, FormCreate);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, FormClose);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button3Click);
  LAYOUT_HANDLER(b, Shape1MouseDown);
  LAYOUT_HANDLER(b, CheckBox1Click);
  LAYOUT_HANDLER(b, CheckBox2Click);
  LAYOUT_HANDLER(b, CheckBox7Click);
  LAYOUT_HANDLER(b, CheckBox16Click);
  LAYOUT_HANDLER(b, RadioButton7Click);
  LAYOUT_HANDLER(b, RadioButton9Click);
  LAYOUT_HANDLER(b, RadioButton10Click);
  LAYOUT_HANDLER(b, RadioButton13Click);
  LAYOUT_HANDLER(b, SpeedButton14Click);
}

// ---- the controls as the rules' record ------------------------------------------------

namespace {

// Pairs a field of the rules' record with the control that mirrors it, through a member pointer.
// This lets controls() and showControls() copy every box with a single loop each.
struct BoxControl {
  ExeSetBox ExeSetControls::*box;
  TCheckBox* control;
};
// The list is built again on each call from the form's current control pointers. A box of the
// record with no entry here is never copied to or from the form.
std::vector<BoxControl> boxControls(const TEXESetForm& f) {
  return {
      {&ExeSetControls::maximised, f.RadioButton1},
      {&ExeSetControls::normal, f.RadioButton2},
      {&ExeSetControls::positionGiven, f.RadioButton5},
      {&ExeSetControls::centred, f.RadioButton6},
      {&ExeSetControls::standardFrame, f.RadioButton3},
      {&ExeSetControls::borderless, f.RadioButton4},
      {&ExeSetControls::loopPlay, f.CheckBox1},
      {&ExeSetControls::autoZoom, f.CheckBox3},
      {&ExeSetControls::exitAtEnd, f.CheckBox2},
      {&ExeSetControls::showPlayTime, f.CheckBox4},
      {&ExeSetControls::contextMenu, f.CheckBox5},
      {&ExeSetControls::controlWindow, f.CheckBox6},
      {&ExeSetControls::fullScreen, f.CheckBox7},
      {&ExeSetControls::controlWindowAtStart, f.CheckBox8},
      {&ExeSetControls::imageLossless, f.RadioButton7},
      {&ExeSetControls::imageJpeg, f.RadioButton8},
      {&ExeSetControls::imageHigh, f.RadioButton11},
      {&ExeSetControls::imageMedium, f.RadioButton12},
      {&ExeSetControls::initProgress, f.CheckBox9},
      {&ExeSetControls::soundRaw, f.RadioButton9},
      {&ExeSetControls::soundZlib, f.RadioButton10},
      {&ExeSetControls::soundMp3, f.RadioButton13},
      {&ExeSetControls::soundTrueSpeech, f.RadioButton14},
      {&ExeSetControls::clickReminder, f.CheckBox10},
      {&ExeSetControls::denoise, f.CheckBox16},
      {&ExeSetControls::qualityHigh, f.RadioButton15},
      {&ExeSetControls::qualityLow, f.RadioButton16},
  };
}

}  // namespace

// The caller's flags are bytes, and any non-zero value counts as true. mp3Available is false when
// there is no main form.
ExeSetMode TEXESetForm::mode() const {
  ExeSetMode m;
  m.existingExe = existingExe != 0;
  m.directRecording = directRecording != 0;
  m.exeHasSound = exeHasSound != 0;
  m.mp3Available = MainForm && MainForm->mp3Available != 0;
  return m;
}

// Reads the colour, the three edits, and each box's checked and enabled state into a new record.
// The rules change this copy, never the controls themselves.
ExeSetControls TEXESetForm::controls() {
  ExeSetControls c;
  c.colour = static_cast<int32_t>(Shape1->Brush()->Color);
  c.x = Edit1->Text();
  c.y = Edit2->Text();
  c.title = Edit3->Text();
  for (const BoxControl& b : boxControls(*this)) c.*b.box = {b.control->Checked(), b.control->Enabled()};
  return c;
}

void TEXESetForm::showControls(const ExeSetControls& c) {
  // applying_ makes the click handlers return at once. Setting a check state fires their click
  // events, which would otherwise apply rules to a record that is only partly copied.
  applying_ = true;
  Shape1->Brush()->Color = static_cast<TColor>(c.colour);
  Shape1->Invalidate();
  Edit1->SetText(c.x);
  Edit2->SetText(c.y);
  Edit3->SetText(c.title);
  // Unchecks first: checking a radio button unchecks its neighbours, so the
  // record's choice must be the last word in each group.
  const std::vector<BoxControl> boxes = boxControls(*this);
  // Two passes: first every box the record leaves unchecked, then every checked one. For example,
  // with maximised checked and normal unchecked, pass one unchecks normal and pass two checks
  // maximised, so no later uncheck can clear the choice.
  for (bool checked : {false, true})
    for (const BoxControl& b : boxes)
      if ((c.*b.box).checked == checked) b.control->SetChecked(checked);
  // Enables are set only after all the checks.
  for (const BoxControl& b : boxes) b.control->SetEnabled((c.*b.box).enabled);
  applying_ = false;
}

// ---- show, close, the buttons -----------------------------------------------------------

void TEXESetForm::FormCreate(TObject*) { shown = 0; }

void TEXESetForm::FormShow(TObject* Sender) {
  // Button3Click calls FormShow with Button3 as the sender after loading defaults. That path keeps
  // settingsAtShow and the current enables.
  const bool reload = Sender == Button3;
  // A new save dialog is made for each show, started in the main form's Edit2 folder and asking
  // before it overwrites.
  saveDialog = std::make_unique<TSaveDialog>(this);
  if (MainForm) saveDialog->InitialDir = MainForm->Edit2->Text();
  saveDialog->Options = ofOverwritePrompt | ofEnableSizing;
  // settingsAtShow is the baseline that exeSetWritesNewFile compares against, so it is taken only
  // on a real show, before any edit.
  if (!reload && MainForm) settingsAtShow = MainForm->playSettings;
  accepted = 0;
  // shown stays 0 while the controls are filled, so highLosslessWarning stays silent for clicks
  // caused by loading.
  shown = 0;
  // Loading starts from the current controls, so enables it does not touch survive. It then sets
  // the checks and the full-screen lock, and the mode's enables follow on a real show only.
  ExeSetControls c = controls();
  if (MainForm) loadExeSetControls(c, MainForm->playSettings);
  if (!reload) applyExeSetEnables(c, mode());
  showControls(c);
  shown = 1;
}

void TEXESetForm::Button2Click(TObject*) {
  if (!MainForm) return;
  // Stores straight into the main form's template. On a bad X or Y the template stays as it was,
  // the message is shown and that edit gets the focus.
  const ExeSetStoreResult stored = storeExeSetControls(controls(), MainForm->playSettings);
  if (stored.bad != ExeSetField::none) {
    ShowMessage(stored.message);
    (stored.bad == ExeSetField::x ? Edit1 : Edit2)->SetFocus();
    return;
  }
  // An existing EXE whose codecs, quality or noise removal changed needs a recoded copy. accepted
  // stays 0 on that branch.
  if (exeSetWritesNewFile(mode(), settingsAtShow, MainForm->playSettings)) {
    saveRecodedExe();
    return;
  }
  // An existing EXE's caller writes the block into the EXE itself.
  if (!existingExe) rewriteExePlaySettings(settingsPath(*MainForm), MainForm->playSettings);
  accepted = 1;
  Close();
}

void TEXESetForm::saveRecodedExe() {
  // The file name is cleared so that no earlier target is offered.
  saveDialog->FileName = "";
  saveDialog->DefaultExt = "exe";
  saveDialog->Filter = "*.exe|*.exe";
  if (!saveDialog->Execute()) return;
  const AnsiString target = saveDialog->FileName;
  // The same file in another case or spelling would be overwritten by the
  // stub while it is read.
  if (sameFilePath(fullPath(target), fullPath(sourceExePath))) {
    ShowMessage(kSameAsSource);
    return;
  }
  // In the rules' sound table, 5 and 6 are the MP3 and TrueSpeech radios. The notice appears only
  // when the codec was changed to one of them.
  const int32_t sound = MainForm->playSettings.soundCodec;
  if (sound != settingsAtShow.soundCodec && (sound == 5 || sound == 6)) ShowMessage(kLossySoundLimits);
  if (!rewriteExe(sourceExePath, target, MainForm->playSettings)) {
    ShowMessage(kRewriteFailed);
    return;
  }
  // Refreshes the main form's file list so the new EXE appears. accepted is 0 because the changed
  // settings went into the copy.
  MainForm->FileListBox1->Update();
  ShowMessage(AnsiString(kRewriteDone) + target);
  accepted = 0;
  Close();
}

// Builds a job from the main form's "play.dat" stub in the application folder and its trailer
// template, then runs it with the wait form as progress.
bool TEXESetForm::rewriteExe(const AnsiString& source, const AnsiString& target, const ExePlaySettings& settings) {
  if (!MainForm) return false;
  ExeSettingsRewrite job;
  job.sourcePath = source;
  job.targetPath = target;
  job.stubPath = MainForm->appDir + "play.dat";
  job.tempWav = tempFile("qorvcw.wav");
  job.settings = settings;
  job.trailerTemplate = MainForm->exeTrailer;
  // Noise removal renews the wait form, then shows the noise editor modally on the WAV path. The
  // job learns of success from the editor's accepted flag being 1.
  job.removeNoise = [](const AnsiString& wavPath) {
    renewWaitForm();
    std::unique_ptr<TQuzaoyinForm> editor(new TQuzaoyinForm(MainForm));
    editor->fileName = wavPath;
    editor->ShowModal();
    return editor->accepted == 1;
  };
  ExeJobProgress progress;
  progress.stage = [](const AnsiString& label, int maximum) { showWaitForm(label, maximum); };
  progress.relabel = [](const AnsiString& label) {
    // Relabelling is skipped while the wait form is absent or hidden.
    if (!WaitForm || !WaitForm->Visible()) return;
    WaitForm->Label1->SetCaption(label);
    WaitForm->Repaint();
  };
  progress.step = [](int position) { return waitFormStep(position); };
  WaitFormHost host;
  const ExeRewriteStatus status = rewriteExeSettings(job, host, progress);
  // The wait form is renewed whatever the outcome; only Done counts as success.
  renewWaitForm();
  return status == ExeRewriteStatus::Done;
}

void TEXESetForm::Button1Click(TObject*) {
  // Cancel stores nothing from the controls, and accepted 0 says so to the caller.
  accepted = 0;
  Close();
}

void TEXESetForm::Button3Click(TObject*) {
  if (!MainForm) return;
  // A missing set.def raises the framework's file error, which it shows.
  TMemoryStream bytes;
  // set.def is read whole from the application folder and parsed. Its values go straight into the
  // template, with the second argument false only for an existing EXE.
  bytes.LoadFromFile(MainForm->appDir + "set.def");
  SettingsFile defaults;
  defaults.loadFromBytes(bytes.Memory(), static_cast<std::size_t>(bytes.Size()));
  defaults.applyFactoryDefaults(MainForm->playSettings, !existingExe);
  // Noise removal is unchecked only while the user is allowed to change it.
  if (CheckBox16->Enabled()) CheckBox16->SetChecked(false);
  // The controls are reloaded through FormShow with Button3 as the sender, which keeps
  // settingsAtShow and the enables.
  FormShow(Button3);
}

void TEXESetForm::FormClose(TObject*, TCloseAction&) {
  // releaseExeSetControls re-enables an existing EXE's codec radios. This matters because FormShow
  // starts from whatever state the controls were left in.
  shown = 0;
  ExeSetControls c = controls();
  releaseExeSetControls(c, mode());
  showControls(c);
  if (MainForm) MainForm->FileListBox1->Update();
  // The save dialog lives only from a show until the close.
  saveDialog.reset();
}

// ---- the control rules ----------------------------------------------------------------

void TEXESetForm::CheckBox7Click(TObject*) {
  // Each rule handler ignores clicks caused by showControls, then copies the controls, applies one
  // rule and writes the record back.
  if (applying_) return;
  ExeSetControls c = controls();
  fullScreenClicked(c);
  showControls(c);
}

void TEXESetForm::CheckBox1Click(TObject*) {
  if (applying_) return;
  ExeSetControls c = controls();
  loopClicked(c);
  showControls(c);
}

void TEXESetForm::CheckBox2Click(TObject*) {
  if (applying_) return;
  ExeSetControls c = controls();
  exitAtEndClicked(c);
  showControls(c);
}

void TEXESetForm::RadioButton13Click(TObject*) {
  if (applying_) return;
  ExeSetControls c = controls();
  lossySoundClicked(c);
  showControls(c);
}

void TEXESetForm::RadioButton7Click(TObject* Sender) {
  if (applying_) return;
  // Shared by RadioButton7, 11, 12 and 16, as the header states. Only a click on RadioButton11 can
  // produce the warning.
  if (const char* warning = highLosslessWarning(mode(), shown != 0, Sender == RadioButton11)) ShowMessage(warning);
}

void TEXESetForm::Shape1MouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  // The colour dialog opens on the current colour, and cancelling leaves that colour. The colour
  // reaches the settings only through controls() on OK.
  ColorDialog1->Color = Shape1->Brush()->Color;
  if (!ColorDialog1->Execute()) return;
  Shape1->Brush()->Color = ColorDialog1->Color;
  Shape1->Invalidate();
}

// ---- help -----------------------------------------------------------------------------

void TEXESetForm::SpeedButton14Click(TObject*) {
  if (MainForm) openHelpTopic(*MainForm, existingExe ? kExistingExeTopic : kSettingsTopic);
}

// The help message opens the same topic as the "说明" button.
void TEXESetForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}
