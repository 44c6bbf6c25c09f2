// "修改EXE播放设置" (EXE1 on the Edit menu, EXE2 on the file list's menu):
// the selected single-section EXE's own playback settings shown in
// TEXESetForm. When only how it plays changes, the 180 bytes at end - 224
// are written back in place; when its pictures or sound are to be packed
// again, the form writes a new EXE (TEXESetForm::rewriteExe). The main
// window's template is what it was afterwards. Windows only.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include <memory>

#include "ExeContainer.h"
#include "ExeSetForm_win.h"
#include "SysUtils.h"
#include "ToolGates.h"

namespace {

class BoxHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override { ShowMessage(text); }
};

// Puts the template back however the handler ends.
struct KeptSettings {
  ExePlaySettings& settings;
  ExePlaySettings kept;
  explicit KeptSettings(ExePlaySettings& s) : settings(s), kept(s) {}
  ~KeptSettings() { settings = kept; }
};

}  // namespace

void TMainForm::EXE1Click(TObject*) {
  const AnsiString path = currentFile;
  {
    // Not the latest version, multi-section or protected: refused.
    BoxHost host;
    FileExeProbes probes(path, host);
    const AnsiString refusal = captionRefusal(probes);
    if (!refusal.IsEmpty()) {
      ShowMessage(refusal);
      return;
    }
  }
  KeptSettings kept(playSettings);
  std::unique_ptr<TFileStream> file;
  try {
    file.reset(new TFileStream(path, fmOpenReadWrite));
  } catch (const Exception&) {
    ShowMessage(AnsiString("打开文件失败,") + path);
    return;
  }
  const int64_t size = file->Size();
  if (size < int64_t(ExeTrailer::kSize + ExePlaySettings::kSize)) {
    ShowMessage(AnsiString("定位文件失败,") + path);
    return;
  }
  uint8_t trailer[ExeTrailer::kSize], block[ExePlaySettings::kSize], word[4];
  const int64_t settingsAt = size - int64_t(ExeTrailer::kSize + ExePlaySettings::kSize);
  try {
    file->Seek(size - int64_t(ExeTrailer::kSize), soFromBeginning);
    file->ReadBuffer(trailer, sizeof trailer);
    if (!ExeTrailer::hasMagic(trailer)) {
      ShowMessage(AnsiString("此EXE文件格式不能识别,") + path);
      return;
    }
    const int64_t stub = ExeTrailer::load(trailer).playerSize;
    if (stub < 0 || stub + 4 > settingsAt) {
      ShowMessage(AnsiString("此EXE文件格式不能识别,") + path);
      return;
    }
    file->Seek(settingsAt, soFromBeginning);
    file->ReadBuffer(block, sizeof block);
    file->Seek(stub, soFromBeginning);
    file->ReadBuffer(word, sizeof word);
  } catch (const EStreamError&) {
    ShowMessage(AnsiString("定位文件失败,") + path);
    return;
  }
  playSettings = ExePlaySettings::load(block);
  const int32_t dataStartWord = int32_t(uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
                                        uint32_t(word[3]) << 24);
  std::unique_ptr<TEXESetForm> form(new TEXESetForm(this));
  form->exeHasSound = dataStartWord != 0 ? 1 : 0;
  form->existingExe = 1;
  form->directRecording = 0;
  form->sourceExePath = path;
  form->ShowModal();
  if (form->accepted != 1) return;
  playSettings.store(block);
  try {
    file->Seek(settingsAt, soFromBeginning);
    file->WriteBuffer(block, sizeof block);
  } catch (const EStreamError&) {
    ShowMessage("修改EXE播放设置失败");
    return;
  }
  ShowMessage("修改EXE播放设置成功");
}
