// TMainForm: the main window and the program's central object. It holds the
// settings loaded from set.dat, the long-lived objects (the sound server's
// Irecorder, the mixer, the hook libraries, the kernel objects) and the
// components other forms reach through MainForm. The behaviour lives in
// units of one job each: Startup_win.cpp (creation), FirstShow_win.cpp,
// Shutdown_win.cpp (with ShutdownRules), MessageRouting_win.cpp,
// HotKeyPage_win.cpp, SoundPage_win.cpp, WebSite_win.cpp,
// ScheduleState_win.cpp; the recording list's file operations and menus in
// RecordingFileOps_win.cpp (with RecordingFileOps and RecordingMenus), the
// tool gates in ToolGates_win.cpp (with ToolGates); the once-only tips in
// OnceTipsForm_win (with OnceTips); the device objects in
// MirrorDriver_win, DisplayKeeper_win, Camera_win and Overlay_win, and their
// handlers in Devices_win.cpp.
// Windows only.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <memory>

#include "Classes.h"
#include "CommonControls.h"
#include "Dialogs.h"
#include "ExeLayout.h"
#include "FrameCaptions.h"
#include "Forms.h"
#include "HookProtocol.h"
#include "LxFile.h"
#include "MainFormHooks_win.h"
#include "Menus.h"
#include "SettingsFile.h"
#include "StartupChecks.h"
#include "StdControls.h"
#include "UpdateWin.h"

struct Irecorder;
class MainFormGuide;
class recvolclass;
class mymirrorclass;
class myvideoacc;
class myshexiangtouclass;
class ddoverlayclass;

// Messages of the main form beside the system's.
constexpr UINT WM_PICK_MOVE = WM_USER;
constexpr UINT WM_PICK_END = WM_USER + 1;
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 2;
constexpr UINT WM_HOOK_CLICK = WM_USER + 5;
constexpr UINT WM_CAPTURE_TICK = WM_USER + 16;
constexpr UINT WM_QUERY_RECORD_STATE = WM_USER + 17;
constexpr UINT WM_OPEN_HELP = WM_USER + 21;
constexpr UINT WM_CAMERA_PREVIEW = WM_USER + 22;
// WM_HOST_SWITCHED (WM_USER + 23) comes with the update notice's seams.

typedef HWND(WINAPI* HtmlHelpProc)(HWND, LPCWSTR, UINT, DWORD_PTR);

class TMainForm : public TForm {
public:
  explicit TMainForm(TComponent* Owner);
  ~TMainForm() override;

  // Layout components the other units use.
  TMainMenu* MainMenu1 = nullptr;
  TMenuItem *F1 = nullptr, *N54 = nullptr, *H2 = nullptr;
  TToolBar* ToolBar1 = nullptr;
  TToolButton *ToolButton1 = nullptr, *ToolButton2 = nullptr, *ToolButton3 = nullptr, *ToolButton4 = nullptr,
              *ToolButton5 = nullptr;
  TPageControl *PageControl1 = nullptr, *PageControl2 = nullptr, *PageControl3 = nullptr;
  TTabSheet* TabSheet2 = nullptr;
  TEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr,
        *Edit6 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr;
  TCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox5 = nullptr,
            *CheckBox6 = nullptr, *CheckBox7 = nullptr, *CheckBox8 = nullptr, *CheckBox10 = nullptr,
            *CheckBox11 = nullptr, *CheckBox12 = nullptr, *CheckBox13 = nullptr, *CheckBox15 = nullptr,
            *CheckBox16 = nullptr, *CheckBox17 = nullptr, *CheckBox19 = nullptr, *CheckBox20 = nullptr,
            *CheckBox21 = nullptr, *CheckBox22 = nullptr, *CheckBox23 = nullptr, *CheckBox24 = nullptr,
            *CheckBox25 = nullptr, *CheckBox26 = nullptr, *CheckBox27 = nullptr, *CheckBox28 = nullptr,
            *CheckBox29 = nullptr;
  TRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr,
               *RadioButton4 = nullptr, *RadioButton5 = nullptr, *RadioButton6 = nullptr,
               *RadioButton7 = nullptr, *RadioButton8 = nullptr, *RadioButton9 = nullptr,
               *RadioButton10 = nullptr, *RadioButton11 = nullptr, *RadioButton12 = nullptr,
               *RadioButton13 = nullptr, *RadioButton14 = nullptr, *WMVRadioButton = nullptr;
  TComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr, *ComboBox3 = nullptr, *ComboBox4 = nullptr,
            *ComboBox5 = nullptr;
  TTrackBar *TrackBar1 = nullptr, *TrackBar2 = nullptr;
  TDateTimePicker *DateTimePicker2 = nullptr, *DateTimePicker3 = nullptr, *DateTimePicker4 = nullptr,
                  *DateTimePicker5 = nullptr;
  TLabel* Label4 = nullptr;
  // The sound page: the device name, the source's explanation, the source
  // setter shown when the selection cannot be told, the microphone monitor.
  TLabel *Label35 = nullptr, *Label45 = nullptr;
  TButton *Button1 = nullptr, *Button3 = nullptr;
  TCheckBox* CheckBox18 = nullptr;
  // The sound page's handlers (SoundPage_win.cpp over SoundPageRules): the
  // source, the volume bar and its message filter, the buttons that reach
  // the system's sound settings, the microphone monitor, the help and the
  // test recording (BitBtn3 "试录"/"停止", BitBtn4 "播放").
  TButton *Button2 = nullptr, *Button4 = nullptr;
  TBitBtn *BitBtn1 = nullptr, *BitBtn2 = nullptr;
  void declareSoundMembers(TFormBinder& b);
  void ComboBox4Change(TObject* Sender);
  void TrackBar2Enter(TObject* Sender);
  void TrackBar2Exit(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button4Click(TObject* Sender);
  void BitBtn1Click(TObject* Sender);
  void BitBtn2Click(TObject* Sender);
  void BitBtn3Click(TObject* Sender);
  void BitBtn4Click(TObject* Sender);
  void CheckBox18Click(TObject* Sender);
  TImage* Image1 = nullptr;
  TScrollBox* ScrollBox1 = nullptr;
  TFileListBox* FileListBox1 = nullptr;
  TSpeedButton *SpeedButton4 = nullptr, *SpeedButton9 = nullptr, *SpeedButton13 = nullptr,
               *SpeedButton21 = nullptr, *SpeedButton22 = nullptr, *SpeedButton23 = nullptr,
               *SpeedButton24 = nullptr;
  TBitBtn *BitBtn3 = nullptr, *BitBtn4 = nullptr;
  TTimer* Timer1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;

  // Handlers wired by the layout.
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void PageControl1Changing(TObject* Sender, bool& AllowChange);
  void PageControl2Changing(TObject* Sender, bool& AllowChange);
  void PageControl2Change(TObject* Sender);
  void SpeedButton4Click(TObject* Sender);
  void SpeedButton22Click(TObject* Sender);
  void SpeedButton23Click(TObject* Sender);
  void SpeedButton24Click(TObject* Sender);
  void CheckBox11Click(TObject* Sender);
  void CheckBox12Click(TObject* Sender);
  void CheckBox28Click(TObject* Sender);
  void CheckBox29Click(TObject* Sender);
  void RadioButton7Click(TObject* Sender);
  void WMVRadioButtonClick(TObject* Sender);
  void N54Click(TObject* Sender);
  void H2Click(TObject* Sender);
  void X1Click(TObject* Sender);
  void N22Click(TObject* Sender);
  void N23Click(TObject* Sender);
  void N24Click(TObject* Sender);
  void ToolButton10Click(TObject* Sender);
  void ToolButton1Click(TObject* Sender);  // the drawing board, as its hot key
  // The file and help menus' commands, the list's refresh and folder, the
  // schedule and other-settings pages' help (Commands_win.cpp).
  TPrintDialog* PrintDialog1 = nullptr;
  TPrinterSetupDialog* PrinterSetupDialog1 = nullptr;
  void P1Click(TObject* Sender);   // print the preview's frame
  void N5Click(TObject* Sender);   // printer set-up
  void N39Click(TObject* Sender);  // open the working folder: N39, N38
  void N47Click(TObject* Sender);  // read the list's folder again
  void N37Click(TObject* Sender);  // help.chm at its first page
  void B1Click(TObject* Sender);   // the read-me
  void W1Click(TObject* Sender);   // the web site: W1, ToolButton8
  void N2Click(TObject* Sender);   // write to the contact address: N2, ToolButton9
  void SpeedButton16Click(TObject* Sender);
  void SpeedButton17Click(TObject* Sender);
  void FormDblClick(TObject* Sender);
  void declareCommandMembers(TFormBinder& b);
  // The recording list's file operations and the menus that fit the
  // selection (RecordingFileOps_win.cpp), and the tool menus' gates
  // (ToolGates_win.cpp). Each works on currentFile.
  void N8Click(TObject* Sender);   // save a copy: N8, N28
  void N9Click(TObject* Sender);   // move: N9, N29
  void N44Click(TObject* Sender);  // rename: N44, N43
  void N31Click(TObject* Sender);  // delete the selected recording: N31, N36
  void N32Click(TObject* Sender);  // delete every recording of the folder
  void FileListBox1DblClick(TObject* Sender);
  void N34Click(TObject* Sender);  // open / play
  void F1Click(TObject* Sender);
  void E2Click(TObject* Sender);
  void N18Click(TObject* Sender);
  void PopupMenu2Popup(TObject* Sender);
  void AVI1Click(TObject* Sender);
  void AVI3Click(TObject* Sender);
  void AVI4Click(TObject* Sender);
  void AVIB1Click(TObject* Sender);
  void EXEAVI1Click(TObject* Sender);
  void EXELX1Click(TObject* Sender);
  void EXE7Click(TObject* Sender);
  void EXE8Click(TObject* Sender);
  void EXE3Click(TObject* Sender);
  void EXE4Click(TObject* Sender);
  void LX1Click(TObject* Sender);
  void LX2Click(TObject* Sender);
  void WMVW1Click(TObject* Sender);
  void WMV1Click(TObject* Sender);
  void A1Click(TObject* Sender);
  void N49Click(TObject* Sender);  // "向导(&X)": shows the guide, not modally
  // The commands on the selected EXE itself (ExeCommands_win.cpp): the
  // player upgrade (EXE5, EXE6 and the browser's question), the protection
  // (N45, N46) and the custom caption (EXE9, N48).
  void EXE5Click(TObject* Sender);
  void N46Click(TObject* Sender);
  void EXE9Click(TObject* Sender);
  void EXEE1Click(TObject* Sender);  // "EXE后期配音": the dubbing gate (ExeDubForm_win.cpp)
  // "修改EXE播放设置" (EXE1, EXE2; ExeSettingsCommand_win.cpp): the selected
  // EXE's playback settings in TEXESetForm, written back in place, or a new
  // EXE when its pictures or sound are to be packed again.
  void EXE1Click(TObject* Sender);
  // "EXE转成FLASH" (EXEFLASH1-EXEFLASH3; FlashExport_win.cpp): the checks,
  // TMakeFlashForm, the hand-over files and the start of fenwa.exe; and the
  // clean-up of the export's sound temporaries in the working folder.
  void EXEFLASH1Click(TObject* Sender);
  void deleteFlashTempFiles();
  // "EXE转成WMV/ASF" (EXEASF1-EXEASF3; WmvExport_win.cpp): the checks,
  // TASFSetForm, the output, then TASFWaitForm's set-up and the start of
  // tarvex.exe.
  void EXEASF1Click(TObject* Sender);

  void Dispatch(TMessage& Message) override;

  // Message handlers. Those of the recorder are hooks that the recorder
  // fills in; until then the messages are taken and nothing happens.
  void wmSysCommand(TMessage& m);
  void wmHotKey(TMessage& m);
  void wmEndSession(TMessage& m);
  void wmQueryRecordState(TMessage& m);
  void wmShowHelp(TMessage& m);
  // The web links and the update notice (WebSite_win.cpp): the base address
  // of the host in use (the first call starts the host probe), the check at
  // close, and the reopen on WM_HOST_SWITCHED of the page last asked for.
  AnsiString siteUrl();
  void checkUpdateNotice();
  void wmReopenWebPage(TMessage& m);
  // The tray icon while a recording keeps the main form hidden
  // (TrayIcon_win.cpp): the application icon with the tip "Vidorra"; a
  // double click on it shows the main form again.
  void addTrayIcon();
  void removeTrayIcon();
  void setTrayIcon(HICON icon);  // the picture only; none: the application icon
  void wmTrayIcon(TMessage& m);
  // The handlers of the messages other units own, and what those units
  // share through the form.
  MainFormHooks hooks;

  // Where the start-up checks reach the platform; tests replace it before
  // the form is created.
  static std::function<std::unique_ptr<StartupEnv>(TMainForm&)> startupEnvFactory;

  // Shared state (members other forms read and write directly).
  int monitorWindowChoice = 0;
  int savedSoundSource = -1, savedSoundVolume = -1;
  myvideoacc* displayKeeper = nullptr;
  ddoverlayclass* overlay = nullptr;
  myshexiangtouclass* camera = nullptr;
  int captureSpeedMs = 0;
  int shutdownAfterRecording = 0;
  int scheduleState = 0;
  OSVERSIONINFOA osVersion = {};
  mymirrorclass* mirrorDriver = nullptr;
  recvolclass* mixer = nullptr;
  int captureBltFlag = 0;
  uint8_t mp3Available = 0;
  Irecorder* recorder = nullptr;
  HANDLE soundDoneEvent = nullptr;
  uint8_t hotKeysArmed = 1;
  float flashSoundSegmentSeconds = 30.0f;
  ExePlaySettings playSettings;
  ExeTrailer exeTrailer;
  HICON iconRecord = nullptr, iconNoSound = nullptr, iconWithSound = nullptr, iconPause = nullptr;
  AviCompressValues aviCompressOptions;
  // The custom caption ("自设信息", set.dat lines 7-9 and 59-65): what
  // recorded frames, the EXE's caption and the preview draw.
  CustomInfo customInfo;
  int dragRect[4] = {};
  uint8_t trayIconShown = 0;
  AnsiString currentFile;
  int nextFileNumber = 0;
  TBitmap* previewBitmap = nullptr;
  float previewScale = 0;
  // The drawing board's pen, kept between boards (set.dat lines 94-96), and
  // the board's opening and closing (DrawForm_win.cpp); the open board is
  // TmDrawForm.
  int drawTool = 0, drawPenWidth = 0, drawPenColor = 0;
  void openDrawingBoard();
  void closeDrawingBoard();
  int pickMode = 2;
  int pickWindowRect[4] = {-1, -1, -1, -1};
  HWND targetWindow = nullptr;  // the picked window target
  uint8_t loadingSettings = 1;
  AnsiString appDir;
  int hotKeyStartStop = 0, hotKeyPause = 1, hotKeySingleFrame = 2, hotKeyDrawBoard = 3;
  int soundRate = 11025, soundBits = 8, soundChannels = 1;
  int mciDeviceId = 0;
  uint8_t wmvAvailable = 0;
  int siteHostIndex = -1;
  AnsiString siteBase;
  // Shared with the fetch thread, which may outlive the form.
  std::shared_ptr<UpdatePageSlot> updatePageBuffer;
  int directWmvSettings[6] = {};
  // The recording's side of the form (RecordingControl_win.cpp): the .lx
  // output's stream and the bitmap the frames are captured into, while a
  // recording runs (none otherwise); the TPixelFormat of captured pictures,
  // chosen at the first show from the screen's depth (the direct AVI takes a
  // true-colour screen's own); the pixel format of the selected recording's
  // frames (3 or 5, the recording browser's).
  TStream* recordStream = nullptr;
  TBitmap* captureBitmap = nullptr;
  uint8_t capturePixelFormat = 0;
  uint8_t filePixelFormat = 0;
  // Moves a corner caption (customInfo.corner 1-4) to its place on a
  // picture of that size, and measures its text.
  void placeCustomInfo(int width, int height);

  // The step-by-step guide as the main form uses it (GuideForm_win.h);
  // null until the guide form exists.
  MainFormGuide* guide = nullptr;
  TImage* Image2 = nullptr;  // the toolbar picture the record-video overlay shows through
  // Choosing the screen target (TargetPicking_win.cpp) and the corner
  // markers that show and adjust a range (CornerMarkers_win.cpp): the pick
  // buttons, the width and height of the range, the advised highest frame
  // rate, the handlers of the target page and the markers' methods.
  TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr;
  TLabel *Label21 = nullptr, *Label22 = nullptr, *Label28 = nullptr;
  void declareTargetMembers(TFormBinder& b);
  void RadioButton8Click(TObject* Sender);
  void RadioButton9Click(TObject* Sender);
  void SpeedButton1Click(TObject* Sender);
  void SpeedButton2Click(TObject* Sender);
  void CheckBox20Click(TObject* Sender);
  void Edit3Click(TObject* Sender);
  void Edit3KeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
  void Edit3KeyPress(TObject* Sender, char& Key);
  void enableTargetControls(bool on);
  void showCornerForms(int left, int top, int right, int bottom);
  void closeCornerForms();
  void setCornerFormsState(int state);
  void moveCursorMarker(int x, int y);
  void freeCursorMarker();
  // The scheduled-recording state (scheduleState): 0 and 2 leave a wait,
  // stopping its one-second timer and giving the controls
  // back; entering the wait (1) belongs to the schedule page's button.
  bool setScheduleState(int state);
  void showScheduleState(int state);
  // The schedule page's button (ScheduleControl_win.cpp).
  TSpeedButton* SpeedButton18 = nullptr;  // "开始定时" / "取消定时"
  void SpeedButton18Click(TObject* Sender);
  void declareScheduleMembers(TFormBinder& b);

  // The recording browser (RecordingBrowser_win.cpp, with RecordingView):
  // the list's handler, the status line, the generate page it fills, and
  // the properties and first frame of each kind of recording.
  TStatusBar* StatusBar1 = nullptr;
  TEdit *Edit7 = nullptr, *Edit10 = nullptr, *Edit11 = nullptr, *Edit12 = nullptr, *Edit13 = nullptr;
  TLabel *Label13 = nullptr, *Label26 = nullptr, *Label30 = nullptr, *Label31 = nullptr, *Label32 = nullptr;
  TRadioButton *RadioButton18 = nullptr, *RadioButton19 = nullptr, *RadioButton20 = nullptr,
               *RadioButton21 = nullptr, *RadioButton26 = nullptr, *RadioButton27 = nullptr,
               *RadioButton28 = nullptr;
  TCheckBox *CheckBox4 = nullptr, *CheckBox14 = nullptr;
  void FileListBox1Click(TObject* Sender);
  void RadioButton20Click(TObject* Sender);
  void RadioButton21Click(TObject* Sender);
  // The sound side file of kind 1 (live), 2 (dubbed) or 3 (imported) of the
  // .lx recording at path: talk.lx gives talk1.wav.
  AnsiString soundSideFileName(const AnsiString& path, int kind) { return lxSoundSideFileName(path, kind); }

  // The generate page's tab change, trial play, dub, WAV import and output
  // (GeneratePage_win.cpp, with GeneratePageRules, LxToAvi_win and
  // LxToExe_win). The page's key-frame edit is its own: Edit8 is the direct
  // recording's on the recording page.
  TLabel* Label15 = nullptr;  // "关键帧：每"
  TEdit* GenerateKeyFrameEdit = nullptr;
  TCheckBox* CheckBox9 = nullptr;  // "压缩AVI"
  TSpeedButton *SpeedButton5 = nullptr, *SpeedButton6 = nullptr, *SpeedButton7 = nullptr,
               *SpeedButton8 = nullptr;
  void declareGenerateMembers(TFormBinder& b);
  void PageControl1Change(TObject* Sender);
  void SpeedButton8Click(TObject* Sender);  // "试放"
  void SpeedButton5Click(TObject* Sender);  // "现在配音"
  void SpeedButton7Click(TObject* Sender);  // "导入文件"
  void SpeedButton6Click(TObject* Sender);  // "输出": an AVI or a self-playing EXE
  float fileSizeKB(const AnsiString& path);
  AnsiString fileCreationText(const AnsiString& path);
  void showAviInfo(const AnsiString& path);
  void showWmvInfo(const AnsiString& path);
  void showExeInfo(const AnsiString& path);

  // The frame preview and pictures (FramePreview_win.cpp,
  // FramePictures_win.cpp): Image1's context menu with its zoom items,
  // previewBitmap drawn at the checked zoom with the custom caption, the
  // trial bar, the frame copied or saved as pictures.
  TPopupMenu* PopupMenu1 = nullptr;
  TMenuItem *N1001 = nullptr, *N2001 = nullptr, *N501 = nullptr, *N11 = nullptr;
  void drawPreview();
  void N1001Click(TObject* Sender);  // 100%
  void N2001Click(TObject* Sender);  // 200%
  void N501Click(TObject* Sender);   // 50%
  void N11Click(TObject* Sender);    // fit
  void TrackBar1Change(TObject* Sender);
  void N30Click(TObject* Sender);  // copy the shown frame
  void N3Click(TObject* Sender);   // save the shown frame: N3, N13
  void N26Click(TObject* Sender);  // save every frame of the .lx recording

  // The caption and folder buttons (CaptionSettings_win.cpp): the custom
  // caption's dialog and its drag on the preview (dragRect holds the press
  // and the last point), the date/time caption's dialog, the recording
  // folder chooser.
  TSpeedButton *SpeedButton3 = nullptr, *SpeedButton11 = nullptr;
  void SpeedButton3Click(TObject* Sender);
  void SpeedButton9Click(TObject* Sender);
  void SpeedButton11Click(TObject* Sender);
  void Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Image1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Image1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void declareCaptionMembers(TFormBinder& b);

  // The option pages (OptionPages_win.cpp, with OptionRules): the page
  // commands of the mode menus, the output buttons and the AVI compressor
  // ("压缩设置"), the sound format, the generate page's sound source and
  // caption switch, the record-video overlay and layered-window capture.
  TSpeedButton *SpeedButton10 = nullptr, *SpeedButton12 = nullptr, *SpeedButton19 = nullptr;
  TLabel* Label46 = nullptr;  // "(版权文字)" beside "自设信息"
  void declareOptionMembers(TFormBinder& b);
  void N14Click(TObject* Sender);
  void N15Click(TObject* Sender);
  void N16Click(TObject* Sender);
  void N17Click(TObject* Sender);
  void N19Click(TObject* Sender);
  void N20Click(TObject* Sender);
  void O1Click(TObject* Sender);
  void RadioButton4Click(TObject* Sender);
  void RadioButton10Click(TObject* Sender);
  void RadioButton11Click(TObject* Sender);
  void RadioButton12Click(TObject* Sender);
  void RadioButton13Click(TObject* Sender);
  void RadioButton14Click(TObject* Sender);
  void RadioButton5Click(TObject* Sender);
  void RadioButton6Click(TObject* Sender);
  void SpeedButton10Click(TObject* Sender);
  void SpeedButton12Click(TObject* Sender);  // "设置": the playback settings of direct EXEs
  void SpeedButton19Click(TObject* Sender);
  void CheckBox10Click(TObject* Sender);
  void RadioButton26Click(TObject* Sender);  // RadioButton26 to RadioButton28
  void CheckBox16Click(TObject* Sender);
  void CheckBox17Click(TObject* Sender);

  // The devices (Devices_win.cpp): the mirror driver's switch, installation
  // and help; the display acceleration's two special settings and help; the
  // camera target's buttons, preview and frame notices; and the record-video
  // overlay's painter.
  TSpeedButton *SpeedButton14 = nullptr, *SpeedButton15 = nullptr, *SpeedButton20 = nullptr,
               *SpeedButton25 = nullptr;
  TRadioButton* ShexiangtouRadioButton = nullptr;
  void declareDeviceMembers(TFormBinder& b);
  void CheckBox19Click(TObject* Sender);  // also CheckBox22's
  void SpeedButton13Click(TObject* Sender);
  void SpeedButton14Click(TObject* Sender);
  void CheckBox21Click(TObject* Sender);
  void CheckBox24Click(TObject* Sender);
  void SpeedButton15Click(TObject* Sender);
  void ShexiangtouRadioButtonClick(TObject* Sender);
  void SpeedButton20Click(TObject* Sender);
  void SpeedButton25Click(TObject* Sender);
  void SpeedButton21Click(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  // The camera's sample callback, on its streaming thread: asks for a
  // preview frame (mode 2) or a record tick, only posting messages.
  void notifyCameraFrame(int mode);

protected:
  void DeclareMembers(TFormBinder& b) override;
  void declareRecordingListHandlers(TFormBinder& b);  // RecordingFileOps_win.cpp
  void HelpRequested(TMessage& m) override;

private:
  void declareBrowserMembers(TFormBinder& b);
  void disableXvidStatusWindow();
  void restoreXvidStatusWindow();
};

extern TMainForm* MainForm;

// Globals beside the form.
extern HtmlHelpProc htmlHelpProc;
extern HANDLE instanceMutex;
extern HMODULE hookLibrary, hookLibrary1;
extern EnableKBHookProc pickHookProc, clickHookProc;
extern GetNowCursorProc getNowCursorProc;
extern SetcxProc setcxProc;
// The header of the recording being made, filled by its start.
extern LxHeader recordHeader;
