// TSetupmdForm "安装qorvim mirror driver": installs the mirror display
// driver. "开始安装" copies the driver's four files out of the program
// folder's "pmdsetup" into the Windows folder's "temp\vuduvova\", runs the
// installer copied there and waits for it, once a second bringing the
// installer's windows (the system's signature question) to the front; from
// the sixth second on, once the installer has ended, it cleans up, probes for
// the driver and says whether it is there. While the installer runs the
// dialog cannot be closed; otherwise closing frees it. Windows only.
#pragma once

#include <windows.h>

#include <functional>

#include "CommonControls.h"
#include "Forms.h"
#include "StdControls.h"

class TSetupmdForm : public TForm {
public:
  explicit TSetupmdForm(TComponent* Owner);
  ~TSetupmdForm() override;
  TButton* Button2 = nullptr;  // "开始安装"
  TMemo* Memo4 = nullptr;
  TTimer* Timer1 = nullptr;

  void Button2Click(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);

  HANDLE process = nullptr, thread = nullptr;
  DWORD processId = 0;
  int ticks = 0;
  AnsiString tempFolder;
  // What the installation reaches beyond the dialog, the main form's unless
  // set: the program folder (ends with a backslash), the driver's probe, and
  // the tab's controls once the driver is there.
  AnsiString programFolder;
  std::function<bool()> probe;
  std::function<void()> installed;

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  void closeHandles();
};

// The driver's files: the source in the program folder, the copy's name.
struct MirrorSetupFile {
  const char* source;
  const char* copy;
};
extern const MirrorSetupFile kMirrorSetupFiles[4];
extern const char* const kMirrorHelpTopic;
