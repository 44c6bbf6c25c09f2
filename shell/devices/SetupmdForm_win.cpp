// The mirror driver's installation dialog (see the header).
#include "SetupmdForm_win.h"

#include "MainForm_win.h"
#include "Commands_win.h"
#include "MirrorDriver_win.h"
#include "SysUtils.h"

// The first entry is the installer itself: Button2Click starts the copy named by
// kMirrorSetupFiles[0], so it must stay first; the other three are only copied beside it and
// deleted afterwards.
const MirrorSetupFile kMirrorSetupFiles[4] = {{"pmdsetup\\pinst.dat", "pinst.exe"},
                                              {"pmdsetup\\pmd.dat", "pmd.inf"},
                                              {"pmdsetup\\vuduvova.dat", "vuduvova.dll"},
                                              {"pmdsetup\\vuduvova.das", "vuduvova.sys"}};
const char* const kMirrorHelpTopic = "(录像模式)驱动加速.htm";

namespace {
// Called by EnumWindows for every top-level window; returning TRUE keeps the enumeration going, so
// all visible windows of the process whose id arrives in pid are raised, not just the first.
BOOL CALLBACK raiseWindowOf(HWND w, LPARAM pid) {
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner == static_cast<DWORD>(pid) && IsWindowVisible(w))
    SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return TRUE;
}
}  // namespace

// Without a main form, programFolder stays empty and probe and installed stay unset, so
// Timer1Timer then reports failure whatever the installer did.
TSetupmdForm::TSetupmdForm(TComponent* Owner) : TForm(Owner) {
  LoadLayout("TSetupmdForm");
  if (MainForm) {
    programFolder = MainForm->appDir;
    // False when the main form has no mirror driver object, so the install is reported as failed
    // rather than dereferencing null.
    probe = [] { return MainForm->mirrorDriver && MainForm->mirrorDriver->probeDriver(); };
    installed = [] {
      MainForm->CheckBox19->SetEnabled(true);
      MainForm->SpeedButton13->SetEnabled(false);
    };
  }
}

TSetupmdForm::~TSetupmdForm() { closeHandles(); }

void TSetupmdForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, Memo4);
  LAYOUT_COMPONENT(b, Timer1);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Timer1Timer);
  LAYOUT_HANDLER(b, FormClose);
}

void TSetupmdForm::HelpRequested(TMessage& m) {
  if (MainForm) openHelpTopic(*MainForm, kMirrorHelpTopic, Handle());
  // Result 1 marks the help request handled even when there is no main form and nothing was
  // opened.
  m.Result = 1;
}

void TSetupmdForm::closeHandles() {
  if (process) CloseHandle(process);
  if (thread) CloseHandle(thread);
  // Nulled after closing so a later call, such as the destructor's after Timer1Timer already
  // closed them, does nothing.
  process = thread = nullptr;
}

void TSetupmdForm::Button2Click(TObject*) {
  wchar_t windows[MAX_PATH] = {};
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  // GetWindowsDirectoryW returns 0 on failure and the size it needs when the buffer is too small,
  // so both cases stop here.
  if (n == 0 || n >= MAX_PATH) {
    ShowMessage("gwd error 1");
    return;
  }
  tempFolder = WideToCp936(windows) + "\\temp\\vuduvova\\";
  const std::wstring folder = Cp936ToWide(tempFolder);
  // CreateDirectoryW makes only the last level, hence temp first; both calls fail harmlessly when
  // the folder already exists, and DirectoryExists decides the outcome.
  CreateDirectoryW((std::wstring(windows) + L"\\temp").c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
  if (!DirectoryExists(tempFolder)) {
    ShowMessage("gwd error 2");
    return;
  }
  for (const MirrorSetupFile& f : kMirrorSetupFiles) {
    // FALSE lets each copy overwrite a file left from an earlier run; the first copy that fails
    // stops the setup, leaving earlier copies in place.
    if (!CopyFileW(Cp936ToWide(programFolder + f.source).c_str(), Cp936ToWide(tempFolder + f.copy).c_str(), FALSE)) {
      ShowMessage("copyfile error 1");
      return;
    }
  }
  std::wstring installer = Cp936ToWide(tempFolder + kMirrorSetupFiles[0].copy);
  // The command line repeats the quoted path as its first argument; CreateProcessW may write into
  // this buffer, which is why a mutable std::wstring is passed.
  std::wstring command = L"\"" + installer + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(installer.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
    ShowMessage("调用安装程序失败,请与作者联系");
    return;
  }
  // Any handles from a previous run are closed before being replaced, so they are not lost.
  closeHandles();
  process = pi.hProcess;
  thread = pi.hThread;
  processId = pi.dwProcessId;
  // The tick count restarts so the minimum wait in Timer1Timer counts from this launch.
  ticks = 0;
  Timer1->SetEnabled(true);
  // A disabled Button2 is also what FormClose reads as "installer running" and refuses to close.
  Button2->SetEnabled(false);
}

void TSetupmdForm::Timer1Timer(TObject*) {
  ++ticks;
  // A hidden dialog stops polling; the installer's handles stay open until the next start or the
  // destructor.
  if (!Visible()) {
    Timer1->SetEnabled(false);
    return;
  }
  EnumWindows(raiseWindowOf, static_cast<LPARAM>(processId));
  // Nothing is checked before the sixth tick; after that a zero-timeout wait only tests whether
  // the process has ended, so the timer keeps firing until it has.
  if (ticks < 6 || !process || WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return;
  Timer1->SetEnabled(false);
  // Re-enabled before Close() below, so FormClose answers caFree and the dialog is freed.
  Button2->SetEnabled(true);
  closeHandles();
  // Deletions and the directory removal are best-effort; failures are not reported, and
  // RemoveDirectoryW only succeeds when the folder is empty.
  for (const MirrorSetupFile& f : kMirrorSetupFiles) DeleteFileW(Cp936ToWide(tempFolder + f.copy).c_str());
  RemoveDirectoryW(Cp936ToWide(tempFolder).c_str());
  if (probe && probe()) {
    if (installed) installed();
    ShowMessage("安装qorvim mirror driver成功");
  } else {
    ShowMessage("安装qorvim mirror driver失败");
  }
  Close();
}

void TSetupmdForm::FormClose(TObject*, TCloseAction& Action) {
  // caNone keeps the dialog open while the installer runs; caFree destroys it once Button2 is
  // enabled again.
  Action = Button2->Enabled() ? caFree : caNone;
}
