// AVIs written from .lx recordings in-process under Wine, through the real
// AVIFile interface and the platform's compressor dialog, which a thread of
// the test answers. The recordings come from the independent test writer:
// three frames in three plain colours with a solid 2 x 2 cursor that moves
// from (0, 0) to (100, 40) and then, after a mouse event, to (40, 33) and
// (20, 30). The AVIs go to LXAVI_OUT with, for each, the pictures every
// sample must show (ground colour and cursor position) and the sound side
// file it must carry; check_lx_avi.sh reads them back with ffprobe and
// ffmpeg, which share nothing with the writer. Failures are checked here:
// their messages, and that no file is left behind; so are the refusals of
// Wine's compressors by the EXE tool's AVI output, which shares the writer's
// platform pieces.
#include <gtest/gtest.h>

#include <windows.h>
#include <vfw.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ExeToAvi_win.h"
#include "LxToAvi_win.h"
#include "SysUtils.h"
#include "WaitForm_win.h"
#include "lx_writer.h"

namespace {

constexpr int kWidth = 128, kHeight = 64;
// 5-6-5 grounds of the three frames and their RGB, and the cursor's colour.
constexpr uint16_t kGround565[3] = {0x001F, 0x07E0, 0xF800};
const char* const kGroundRgb[3] = {"0 0 255", "0 255 0", "255 0 0"};
constexpr uint32_t kCursorRgb = 0xFFFFFF;

struct At {
  int x, y;
};
// The recorded cursor of each frame; the mouse event is at frame 1.
constexpr At kCursor[3] = {{0, 0}, {100, 40}, {20, 30}};

std::wstring WinPath(const std::string& unixPath) {
  std::wstring w = L"Z:";
  for (char c : unixPath) w += c == '/' ? L'\\' : wchar_t(c);
  return w;
}
AnsiString Ansi(const std::wstring& w) { return WideToCp936(w); }
std::string OutDir() { return LXAVI_OUT; }
AnsiString OutPath(const std::string& name) { return Ansi(WinPath(OutDir() + "/" + name)); }
bool Exists(const AnsiString& path) { return GetFileAttributesW(Cp936ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteBytes(const AnsiString& path, const Bytes& b) {
  HANDLE f = CreateFileW(Cp936ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  WriteFile(f, b.data(), static_cast<DWORD>(b.size()), &put, nullptr);
  CloseHandle(f);
}
void WriteText(const AnsiString& path, const std::string& text) { WriteBytes(path, Bytes(text.begin(), text.end())); }

// The recording: `frames` of the three, each with its cursor block (or
// none), a mouse event at frame 1.
Bytes Recording(int frames, bool cursors = true) {
  std::vector<lxwrite::Record> records;
  std::vector<int> lines;
  for (int n = 0; n < frames; ++n) {
    lxwrite::Record r;
    const uint16_t ground = kGround565[n % 3];
    r.bmp = lxwrite::bmp565(kWidth, kHeight, [ground](int, int) { return ground; });
    r.cursorBlock = cursors;
    r.x = kCursor[n % 3].x;
    r.y = kCursor[n % 3].y;
    r.icon = lxwrite::solidIcon(kCursorRgb);
    records.push_back(r);
    lines.push_back(n);
  }
  lxwrite::Header h;
  h.width = kWidth;
  h.height = kHeight;
  h.hasCursor = cursors ? 1 : 0;
  return lxwrite::build(h, records, lines, "1\r\n100\r\n40\r\n1\r\n0\r\n0\r\n0\r\n0\r\n");
}

// The expected samples of the three-frame recording, worked out by hand:
// m = 4 moves the cursor a quarter of the way per sample, and after the
// mouse event at frame 1 it stays for m / 2 samples.
std::vector<std::pair<int, At>> ExpectedSamples(int frames, int m) {
  if (frames == 1) return {{0, kCursor[0]}};
  if (m == 1) return {{0, kCursor[0]}, {1, kCursor[1]}, {2, kCursor[2]}};
  return {{0, {0, 0}},   {0, {25, 10}}, {0, {50, 20}},  {0, {75, 30}}, {1, {100, 40}},
          {1, {100, 40}}, {1, {100, 40}}, {1, {40, 33}}, {2, {20, 30}}};
}

// A 44-byte PCM WAV: rate, bits, mono, `bytes` of a ramp.
Bytes Wav(int rate, int bits, int bytes, int blockAlign = -1) {
  Bytes b;
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
  auto put16 = [&](uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
  const int align = blockAlign >= 0 ? blockAlign : bits / 8;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put32(uint32_t(36 + bytes));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(1);
  put16(1);
  put32(uint32_t(rate));
  put32(uint32_t(rate * bits / 8));
  put16(uint16_t(align));
  put16(uint16_t(bits));
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(uint32_t(bytes));
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(i * 7 + i / 251));
  return b;
}

struct RecordingHost : FormatsHost {
  std::vector<std::string> messages;
  void showMessage(const AnsiString& text) override { messages.push_back(text.str()); }
};

// Answers the platform's compressor dialog of this process from a thread:
// picks the first entry whose text holds `pick` (the first entry when it is
// empty) and confirms, or cancels.
struct DialogAnswer {
  std::wstring pick;
  bool confirm = true;
  std::vector<std::wstring> items;
  std::wstring chosen;  // the text of the entry picked
  bool answered = false, found = false;
  HANDLE thread = nullptr;
};

BOOL CALLBACK IsCompressorDialog(HWND h, LPARAM found) {
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  wchar_t cls[32] = {};
  GetClassNameW(h, cls, 32);
  if (pid == GetCurrentProcessId() && IsWindowVisible(h) && lstrcmpW(cls, L"#32770") == 0 &&
      FindWindowExW(h, nullptr, L"ComboBox", nullptr)) {
    *reinterpret_cast<HWND*>(found) = h;
    return FALSE;
  }
  return TRUE;
}

HWND FindCompressorDialog() {
  HWND found = nullptr;
  EnumWindows(IsCompressorDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

DWORD WINAPI AnswerDialog(void* param) {
  DialogAnswer& a = *static_cast<DialogAnswer*>(param);
  HWND dialog = nullptr;
  for (int i = 0; i < 600 && !dialog; ++i) {
    Sleep(100);
    dialog = FindCompressorDialog();
  }
  if (!dialog) return 0;
  HWND combo = FindWindowExW(dialog, nullptr, L"ComboBox", nullptr);
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  LRESULT chosen = a.pick.empty() ? 0 : -1;
  for (LRESULT i = 0; i < n; ++i) {
    wchar_t t[256] = {};
    if (SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0) < 255)
      SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(t));
    a.items.push_back(t);
    if (chosen < 0 && !a.pick.empty() && std::wstring(t).find(a.pick) != std::wstring::npos) chosen = i;
  }
  a.found = chosen >= 0;
  if (a.found) {
    a.chosen = a.items[std::size_t(chosen)];
    SendMessageW(combo, CB_SETCURSEL, WPARAM(chosen), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), LPARAM(combo));
  }
  Sleep(200);
  PostMessageW(dialog, WM_COMMAND, a.confirm && a.found ? IDOK : IDCANCEL, 0);
  a.answered = true;
  return 0;
}

struct Outcome {
  LxToAviResult result = LxToAviResult::Failed;
  std::vector<std::string> messages;
  AnsiString avi;
};

// Writes `name`.avi from the recording bytes with the options given,
// answering the compressor dialog when the options ask for it.
Outcome Write(const std::string& name, const Bytes& recording, LxToAviOptions o, DialogAnswer* answer = nullptr) {
  Outcome r;
  const AnsiString lxPath = OutPath(name + ".lx");
  WriteBytes(lxPath, recording);
  r.avi = OutPath(name + ".avi");
  DeleteFileW(Cp936ToWide(r.avi).c_str());
  TFileStream lx(lxPath, fmOpenRead | fmShareDenyWrite);
  uint8_t head[kLxHeaderSize];
  lx.ReadBuffer(head, kLxHeaderSize);
  LxHeader header;
  readLxHeader(head, header);
  TStringList index, mouse;
  EXPECT_EQ(readLxFrameIndex(lx, index), 1);
  EXPECT_EQ(readLxMouseList(lx, mouse), 1);
  if (answer) answer->thread = CreateThread(nullptr, 0, AnswerDialog, answer, 0, nullptr);
  RecordingHost host;
  r.result = writeAviFromLx(lx, header, index, mouse, r.avi, o, host);
  if (answer) {
    WaitForSingleObject(answer->thread, 70000);
    CloseHandle(answer->thread);
    for (const auto& item : answer->items) std::fprintf(stderr, "compressor: %s\n", Ansi(item).c_str());
  }
  r.messages = host.messages;
  DeleteFileW(Cp936ToWide(lxPath).c_str());
  return r;
}

// The manifest line check_lx_avi.sh reads, and the samples' expectations:
// "name codec rate samples sound-file|- caption(0|1)", then name.expect with
// "R G B x y" per sample.
void Expect(const std::string& name, const std::string& codec, int rate, int frames, int m,
            const std::string& sound, bool caption, bool cursors = true) {
  const auto samples = ExpectedSamples(frames, m);
  std::string text;
  for (const auto& [frame, at] : samples)
    text += std::string(kGroundRgb[frame]) + " " + std::to_string(cursors ? at.x : -1000) + " " +
            std::to_string(cursors ? at.y : -1000) + "\n";
  WriteText(OutPath(name + ".expect"), text);
  WriteText(OutPath(name + ".manifest"), name + " " + codec + " " + std::to_string(rate) + " " +
                                             std::to_string(samples.size()) + " " + sound + " " +
                                             (caption ? "1" : "0") + "\n");
}

class LxToAviTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    CreateDirectoryW(WinPath(OutDir()).c_str(), nullptr);
    if (!WaitForm) WaitForm = new TWaitForm(nullptr);
  }
  static LxToAviOptions Options(int rate, int m, bool eightBit) {
    LxToAviOptions o;
    o.framesPerSecond = rate;
    o.expansion = m;
    o.eightBit = eightBit;
    return o;
  }
};

// Raw 16-bit frames, four samples per frame, with the caption and a sound
// side file of one whole 100,000-byte block and a rest.
TEST_F(LxToAviTest, Raw16BitExpandedWithCaptionAndSound) {
  LxToAviOptions o = Options(5, 4, false);
  o.showCaption = true;
  o.caption.text = "AB";
  o.caption.x = 4;
  o.caption.y = 46;
  o.caption.font.color = 0;  // black
  o.caption.font.size = 9;
  o.withSound = true;
  o.soundFile = OutPath("raw16.wav");
  WriteBytes(o.soundFile, Wav(8000, 16, 130000));
  const Outcome r = Write("raw16", Recording(3), o);
  EXPECT_EQ(r.result, LxToAviResult::Done);
  EXPECT_TRUE(r.messages.empty()) << r.messages.front();
  ASSERT_TRUE(Exists(r.avi));
  Expect("raw16", "rawvideo", 20, 3, 4, "raw16.wav", true);
}

// Raw 8-bit ("256色") frames of the 16-bit recording, no sound.
TEST_F(LxToAviTest, Raw8BitExpanded) {
  const Outcome r = Write("raw8", Recording(3), Options(10, 4, true));
  EXPECT_EQ(r.result, LxToAviResult::Done);
  EXPECT_TRUE(r.messages.empty());
  ASSERT_TRUE(Exists(r.avi));
  Expect("raw8", "rawvideo", 40, 3, 4, "-", false);
}

// A recording without cursor blocks: the in-between samples are copies of
// their frame, with no cursor anywhere.
TEST_F(LxToAviTest, NoCursorBlocks) {
  const Outcome r = Write("nocursor", Recording(3, false), Options(5, 4, false));
  EXPECT_EQ(r.result, LxToAviResult::Done);
  EXPECT_TRUE(r.messages.empty());
  Expect("nocursor", "rawvideo", 20, 3, 4, "-", false, false);
}

// One frame: one sample, and the sound (8-bit, shorter than a block) is
// still copied whole.
TEST_F(LxToAviTest, OneFrameWithShortSound) {
  LxToAviOptions o = Options(10, 3, false);
  o.withSound = true;
  o.soundFile = OutPath("single.wav");
  WriteBytes(o.soundFile, Wav(11025, 8, 3001));
  const Outcome r = Write("single", Recording(1), o);
  EXPECT_EQ(r.result, LxToAviResult::Done);
  EXPECT_TRUE(r.messages.empty());
  Expect("single", "rawvideo", 30, 1, 3, "single.wav", false);
}

// Side files that cannot be copied leave an AVI without sound and a
// message: missing, not a WAV at all, and one whose sample size reads 0.
TEST_F(LxToAviTest, SoundThatCannotBeCopied) {
  struct Case {
    const char* name;
    Bytes wav;
    const char* message;
  } cases[] = {
      {"nosound", {}, "没有找到声音文件"},
      {"badsound", Bytes(300, 0x5A), "打开声音文件失败,"},
      {"zerosound", Wav(8000, 16, 4000, 0), "打开声音文件失败,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LxToAviOptions o = Options(10, 1, false);
    o.withSound = true;
    o.soundFile = OutPath(std::string(c.name) + ".wav");
    DeleteFileW(Cp936ToWide(o.soundFile).c_str());
    if (!c.wav.empty()) WriteBytes(o.soundFile, c.wav);
    const Outcome r = Write(c.name, Recording(3), o);
    EXPECT_EQ(r.result, LxToAviResult::Done);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], std::string(c.message) + o.soundFile.str());
    ASSERT_TRUE(Exists(r.avi));
    Expect(c.name, "rawvideo", 10, 3, 1, "-", false);
  }
}

// The compressor dialog: full frames (its first entry) on 16 bits, and
// MS-RLE on 8 bits, both lossless.
TEST_F(LxToAviTest, CodecDialogChoices) {
  {
    DialogAnswer a;
    LxToAviOptions o = Options(5, 4, false);
    o.compress = true;
    o.keyFrameEvery = 3;
    const Outcome r = Write("full16", Recording(3), o, &a);
    EXPECT_TRUE(a.answered) << "no compressor dialog";
    EXPECT_EQ(r.result, LxToAviResult::Done);
    EXPECT_TRUE(r.messages.empty()) << r.messages.front();
    Expect("full16", "rawvideo", 20, 3, 4, "-", false);
  }
  {
    DialogAnswer a;
    a.pick = L"RLE";
    LxToAviOptions o = Options(5, 4, true);
    o.compress = true;
    // Wine's RLE compressor refuses any key-frame distance but 1 (it cannot
    // decompress its own delta frames), and says so as for any codec.
    o.keyFrameEvery = 1;
    const Outcome r = Write("rle8", Recording(3), o, &a);
    ASSERT_TRUE(a.found) << "no RLE compressor offered";
    EXPECT_EQ(r.result, LxToAviResult::Done);
    EXPECT_TRUE(r.messages.empty()) << r.messages.front();
    Expect("rle8", "msrle", 20, 3, 4, "-", false);
  }
}

// A cancelled dialog leaves no file and says nothing; MS-RLE cannot take
// 16-bit pictures: the codec's message, and no file.
TEST_F(LxToAviTest, CodecRefusalsLeaveNoFile) {
  {
    DialogAnswer a;
    a.confirm = false;
    LxToAviOptions o = Options(5, 1, false);
    o.compress = true;
    const Outcome r = Write("cancelled", Recording(3), o, &a);
    EXPECT_TRUE(a.answered);
    EXPECT_EQ(r.result, LxToAviResult::CodecCancelled);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_FALSE(Exists(r.avi));
  }
  {
    DialogAnswer a;
    a.pick = L"RLE";
    LxToAviOptions o = Options(5, 1, false);
    o.compress = true;
    const Outcome r = Write("rle16", Recording(3), o, &a);
    ASSERT_TRUE(a.found);
    EXPECT_EQ(r.result, LxToAviResult::Failed);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "不支持选取的压缩方法,生成AVI失败");
    EXPECT_FALSE(Exists(r.avi));
  }
}

// A recording whose second frame cannot be read: the half-written AVI goes.
TEST_F(LxToAviTest, DamagedFrameLeavesNoFile) {
  Bytes b = Recording(3);
  // The index's second line points past the file: rewrite its digits as 9s.
  const std::size_t lenPos = b.size() - 44;
  const uint32_t len = uint32_t(b[lenPos] | b[lenPos + 1] << 8 | b[lenPos + 2] << 16 | b[lenPos + 3] << 24);
  std::size_t at = lenPos - len;
  while (b[at] != '\n') ++at;
  for (++at; b[at] != '\r'; ++at) b[at] = '9';
  const Outcome r = Write("damaged", b, Options(10, 1, false));
  EXPECT_EQ(r.result, LxToAviResult::Failed);
  ASSERT_FALSE(r.messages.empty());
  EXPECT_EQ(r.messages.back(), "生成AVI失败");
  EXPECT_FALSE(Exists(r.avi));
}

// Closing the progress window ends the frames: the AVI keeps what was
// written, and has no sound stream. The window is closed by a timer once
// the label names the third frame or a later one.
VOID CALLBACK CloseWhileWriting(HWND, UINT, UINT_PTR, DWORD) {
  if (!WaitForm || !WaitForm->Visible()) return;
  const std::string label = WaitForm->Label1->Caption().str();
  const std::size_t at = label.find(",正在处理第");
  if (at != std::string::npos && std::atoi(label.c_str() + at + std::strlen(",正在处理第")) >= 3) WaitForm->Close();
}

TEST_F(LxToAviTest, ClosedProgressWindowKeepsTheFramesSoFar) {
  LxToAviOptions o = Options(10, 1, false);
  o.withSound = true;
  o.soundFile = OutPath("stopped.wav");
  WriteBytes(o.soundFile, Wav(8000, 16, 4000));
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, CloseWhileWriting);
  const Outcome r = Write("stopped", Recording(300), o);
  KillTimer(nullptr, timer);
  EXPECT_EQ(r.result, LxToAviResult::Stopped);
  EXPECT_TRUE(r.messages.empty());
  ASSERT_TRUE(Exists(r.avi));
  WriteText(OutPath("stopped.manifest"), "stopped stopped 10 300 - 0\n");
  // The platform's own reader finds the pictures and nothing else.
  AVIFileInit();
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenW(&file, Cp936ToWide(r.avi).c_str(), OF_READ, nullptr), 0);
  AVIFILEINFOW info{};
  AVIFileInfoW(file, &info, sizeof info);
  EXPECT_EQ(info.dwStreams, 1u);
  PAVISTREAM video = nullptr;
  EXPECT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), 0);
  if (video) AVIStreamRelease(video);
  AVIFileRelease(file);
  AVIFileExit();
}

// "EXE转成AVI"'s AVI output (the same platform pieces) with each of Wine's
// compressors that cannot make its stream: one that only decodes (Wine
// Video 1, Cinepak), MS-RLE on 16 bits (it takes 8) and MS-RLE on 8 bits
// (it refuses a key frame every 100). The message is the tool's, then the
// compressor by the name the dialog showed with its reason; no file is left.
TEST_F(LxToAviTest, ExeAviOutputNamesACompressorThatRefuses) {
  const struct {
    const wchar_t* pick;
    int bits;
    const char* reason;  // after "生成AVI失败,压缩程序“name”"
  } rows[] = {
      {L"Video 1", 16, "不能压缩图像"},
      {L"Cinepak", 16, "不能压缩图像"},
      {L"RLE", 16, "不能压缩16位的图像,请在“颜色设置”中选择“256色”"},
      {L"RLE", 8, "不能按每100帧一个关键帧压缩"},
  };
  TBitmap picture;
  picture.SetPixelFormat(pf24bit);
  picture.SetSize(kWidth, kHeight);
  for (const auto& row : rows) {
    SCOPED_TRACE(Ansi(row.pick).str() + " " + std::to_string(row.bits));
    AviDib first;
    ASSERT_TRUE(makeAviDib(picture, row.bits, first));
    DialogAnswer a;
    a.pick = row.pick;
    a.thread = CreateThread(nullptr, 0, AnswerDialog, &a, 0, nullptr);
    RecordingHost host;
    const AnsiString path = OutPath("exe_refused.avi");
    {
      AviFileOutput out(AviCompressValues(), nullptr, host);
      ExeAviRate rate;
      rate.scale = 1;
      rate.rate = 10;
      EXPECT_EQ(out.begin(path, first, rate, kWidth, kHeight, AnsiString()), ExeAviOutput::Start::Failed);
    }
    WaitForSingleObject(a.thread, 70000);
    CloseHandle(a.thread);
    ASSERT_TRUE(a.found) << "not offered";
    const std::string name = Trim(Ansi(a.chosen)).str();
    EXPECT_EQ(host.messages, std::vector<std::string>{"生成AVI失败,压缩程序“" + name + "”" + row.reason});
    EXPECT_FALSE(Exists(path));
  }
}

}  // namespace
