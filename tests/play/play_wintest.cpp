// The trial player in-process, with its real window built from the product
// layout and its real multimedia timer: a 20-frame recording whose frames
// show their number as coloured blocks (written by the independent test
// writer) is played while a sampler reads the number back from the window's
// pixels. Runs end with "试放结束" (a range without drawing its end frame),
// loop, and refuse a pause on the last frame; damaged files and bad rates
// give exactly one message; dubbing saves the sound input into a WAV that
// check_dub_wav.sh reads with ffprobe. The emulated machine is slow: nothing
// here depends on how fast the ticks come, only on their order.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "PlayForm_win.h"
#include "SysUtils.h"
#include "lx_writer.h"

namespace {

constexpr int kFrames = 20;
constexpr int kBits = 5;       // frame numbers 0..31
constexpr int kBlock = 32;     // each bit a 32 x 32 block, left to right
constexpr int kWidth = kBits * kBlock, kHeight = 48;
constexpr uint16_t kOne = 0xF800, kZero = 0x001F, kGround = 0x07E0;  // red, blue, green

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::wstring WinPath(const std::string& unixPath) {
  std::wstring w = L"Z:" + Wide(unixPath);
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return w;
}
AnsiString Ansi(const std::wstring& w) { return WideToCp936(w); }

void WriteBytes(const std::wstring& path, const Bytes& b) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  WriteFile(f, b.data(), static_cast<DWORD>(b.size()), &put, nullptr);
  CloseHandle(f);
}
Bytes ReadBytes(const std::wstring& path) {
  Bytes b;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return b;
  b.resize(GetFileSize(f, nullptr));
  DWORD got = 0;
  if (!b.empty()) ReadFile(f, b.data(), static_cast<DWORD>(b.size()), &got, nullptr);
  CloseHandle(f);
  return b;
}

// Frame n: bit i of n as block i (red 1, blue 0) on a green ground.
Bytes NumberedRecording() {
  std::vector<lxwrite::Record> records;
  std::vector<int> lines;
  for (int n = 0; n < kFrames; ++n) {
    lxwrite::Record r;
    r.bmp = lxwrite::bmp565(kWidth, kHeight, [n](int x, int y) {
      if (y >= kBlock) return kGround;
      return (n >> (x / kBlock)) & 1 ? kOne : kZero;
    });
    records.push_back(r);
    lines.push_back(n);
  }
  lxwrite::Header h;
  h.width = kWidth;
  h.height = kHeight;
  h.msPerFrame = 100;
  return lxwrite::build(h, records, lines);
}

// The file offset of frame `frame`'s record, from the index text.
std::size_t RecordOffset(const Bytes& b, int frame) {
  const std::size_t at = b.size() - 44 - std::size_t(get32(b, b.size() - 44));
  std::string text(b.begin() + long(at), b.end() - 44);
  std::size_t pos = 0;
  for (int i = 0; i < frame; ++i) pos = text.find("\r\n", pos) + 2;
  return std::stoul(text.substr(pos));
}

// The number the window shows, read from its pixels; -1 when the blocks are
// not (yet) a picture of the recording.
int ShownNumber() {
  HWND h = PlayForm->Image1->Handle();
  HDC dc = GetDC(h);
  int n = 0;
  for (int i = 0; i < kBits && n >= 0; ++i) {
    const COLORREF c = GetPixel(dc, i * kBlock + kBlock / 2, kBlock / 2);
    const int r = GetRValue(c), b = GetBValue(c), g = GetGValue(c);
    if (c == CLR_INVALID || g > 128) n = -1;
    else if (r > 128 && b < 128) n |= 1 << i;
    else if (!(b > 128 && r < 128)) n = -1;
  }
  ReleaseDC(h, dc);
  return n;
}

// The number in the image's own bitmap (24-bit), -1 when there is none.
int DrawnNumber() {
  TPicture* p = PlayForm->Image1->Picture();
  if (!p->HasBitmap() || p->Bitmap()->Width() < kWidth || p->Bitmap()->Height() < kBlock) return -1;
  TBitmap* b = p->Bitmap();
  b->SetPixelFormat(pf24bit);
  int n = 0;
  for (int i = 0; i < kBits; ++i) {
    const uint8_t* px = b->ScanLine(kBlock / 2) + 3 * (i * kBlock + kBlock / 2);  // B, G, R
    if (px[2] > 128 && px[0] < 128 && px[1] < 128) n |= 1 << i;
    else if (!(px[0] > 128 && px[2] < 128 && px[1] < 128)) return -1;
  }
  return n;
}

// The screen as a PNG file in the screenshots folder (scripts/screenshots).
void Screenshot(const char* name) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  TBitmap shot;
  shot.SetPixelFormat(pf24bit);
  shot.SetSize(w, h);
  HDC screen = GetDC(nullptr);
  BitBlt(static_cast<HDC>(shot.DC()), 0, 0, w, h, screen, 0, 0, SRCCOPY);
  ReleaseDC(nullptr, screen);
  Bytes raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    const uint8_t* row = shot.ScanLine(y);
    for (int x = 0; x < w; ++x) raw.insert(raw.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
  }
  uLongf zn = compressBound(raw.size());
  Bytes z(zn);
  compress2(z.data(), &zn, raw.data(), raw.size(), 6);
  z.resize(zn);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const Bytes& data) {
    for (int i = 3; i >= 0; --i) png.push_back(uint8_t(data.size() >> (8 * i)));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
    for (int i = 3; i >= 0; --i) png.push_back(uint8_t(crc >> (8 * i)));
  };
  Bytes ihdr;
  for (uint32_t v : {uint32_t(w), uint32_t(h)})
    for (int i = 3; i >= 0; --i) ihdr.push_back(uint8_t(v >> (8 * i)));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", {});
  CreateDirectoryW(WinPath(SCREENSHOT_DIR).c_str(), nullptr);
  WriteBytes(WinPath(std::string(SCREENSHOT_DIR) + "/" + name + ".png"), png);
}

// Samples the window every few milliseconds while the form is modal: the
// numbers shown, in the order they appeared. A run that never ends is
// closed after two minutes.
struct Sampler {
  std::vector<int> seen;
  std::function<void(int shown)> each;
  DWORD started = 0;
  bool timedOut = false;
};
Sampler* gSampler = nullptr;

VOID CALLBACK SampleProc(HWND, UINT, UINT_PTR, DWORD) {
  Sampler& s = *gSampler;
  if (!PlayForm->HandleAllocated() || !IsWindowVisible(PlayForm->Handle())) return;
  const int n = ShownNumber();
  if (n >= 0 && (s.seen.empty() || s.seen.back() != n)) s.seen.push_back(n);
  if (s.each) s.each(n);
  if (GetTickCount() - s.started > 120000 && !s.timedOut) {
    s.timedOut = true;
    PostMessageW(PlayForm->Handle(), WM_CLOSE, 0, 0);
  }
}

class PlayFormTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    dir_ = std::wstring(tmp) + L"vidorra_play\\";
    CreateDirectoryW(dir_.c_str(), nullptr);
    recording_ = dir_ + L"numbers.lx";
    WriteBytes(recording_, NumberedRecording());
  }
  void SetUp() override {
    PlayForm = new TPlayForm(nullptr);
    PlayForm->fileName = Ansi(recording_);
    PlayForm->framesPerSecond = 10;
  }
  void TearDown() override {
    delete PlayForm;
    PlayForm = nullptr;
    Application->ProcessMessages();
  }
  // Shows the form modally with the sampler running; the boxes it showed.
  Sampler Play(std::function<void(int)> each = nullptr) {
    Sampler s;
    s.each = std::move(each);
    s.started = GetTickCount();
    gSampler = &s;
    PlayForm->needsInit = 1;
    // The first frame is drawn before the window shows; on a slow machine
    // the first tick may replace it before a sample: read it from the
    // image's bitmap as the show leaves it.
    firstDrawn = -1;
    auto show = PlayForm->OnShow;
    PlayForm->OnShow = [this, show](TObject* sender) {
      show(sender);
      firstDrawn = DrawnNumber();
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 5, SampleProc);
    PlayForm->ShowModal();
    KillTimer(nullptr, timer);
    gSampler = nullptr;
    EXPECT_FALSE(s.timedOut) << "the run did not end by itself";
    return s;
  }
  static std::string Seen(const std::vector<int>& v) {
    std::string out;
    for (int n : v) out += std::to_string(n) + " ";
    return out;
  }
  TRecordingDialogHook boxes;
  int firstDrawn = -1;
  static std::wstring dir_, recording_;
};
std::wstring PlayFormTest::dir_, PlayFormTest::recording_;

bool Increasing(const std::vector<int>& v) {
  for (std::size_t i = 1; i < v.size(); ++i)
    if (v[i] <= v[i - 1]) return false;
  return true;
}

// Frames come in order from the run's first to its last, each ending with
// one "试放结束"; a range never draws its end frame, offers no restart, and
// the range is forgotten after the close.
TEST_F(PlayFormTest, PlaysTheFramesInOrderAndEndsOnce) {
  struct Case {
    const char* name;
    int start, end, first, last;
  } cases[] = {
      {"whole", 0, 0, 0, kFrames - 1},
      {"range 5 to 10", 5, 10, 5, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.boxes.clear();
    PlayForm->rangeStart = c.start;
    PlayForm->rangeEnd = c.end;
    bool restartOffered = true, shot = false;
    const Sampler s = Play([&](int shown) {
      restartOffered = PlayForm->N4->Enabled();
      if (c.end == 0 && shown == 10 && !shot) {
        shot = true;
        Screenshot("play");
      }
    });
    ASSERT_FALSE(s.seen.empty());
    EXPECT_EQ(firstDrawn, c.first);
    EXPECT_EQ(s.seen.back(), c.last) << Seen(s.seen);
    EXPECT_TRUE(Increasing(s.seen)) << Seen(s.seen);
    // On a slow machine frames may go by between samples, never most of them.
    EXPECT_GE(s.seen.size(), std::size_t(c.last - c.first + 1) / 2) << Seen(s.seen);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "试放结束");
    EXPECT_EQ(restartOffered, c.end == 0);
    EXPECT_EQ(PlayForm->rangeStart, 0);
    EXPECT_EQ(PlayForm->rangeEnd, 0);
    EXPECT_FALSE(PlayForm->playing());
  }
}

// With "循环播放" the run starts again from its first frame after the last;
// Esc ends it without a message.
TEST_F(PlayFormTest, LoopsUntilEsc) {
  PlayForm->N3->SetChecked(true);
  int rounds = 0, last = -1;
  const Sampler s = Play([&](int shown) {
    if (shown >= 0 && shown < last) ++rounds;
    if (shown >= 0) last = shown;
    if (rounds == 2 && shown >= 3) {
      rounds = 3;
      PostMessageW(PlayForm->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    }
  });
  EXPECT_EQ(rounds, 3) << Seen(s.seen);
  EXPECT_TRUE(boxes.boxes.empty());
  // Each round runs up from 0 to the last frame.
  int wraps = 0;
  for (std::size_t i = 1; i < s.seen.size(); ++i)
    if (s.seen[i] < s.seen[i - 1]) {
      ++wraps;
      EXPECT_EQ(s.seen[i - 1], kFrames - 1) << Seen(s.seen);
      EXPECT_EQ(s.seen[i], 0) << Seen(s.seen);
    }
  EXPECT_EQ(wraps, 2);
}

// A pause holds the frame while the timer keeps ticking, and resumes; on the
// last frame the pause is refused and the run ends as usual.
TEST_F(PlayFormTest, PausesButNotOnTheLastFrame) {
  PlayForm->rangeStart = kFrames - 4;
  PlayForm->framesPerSecond = 4;
  enum { Before, Paused, Resumed, Refused } state = Before;
  DWORD pausedAt = 0;
  int heldFrame = -1;
  bool held = true, refusedKeptPlaying = false;
  const Sampler s = Play([&](int) {
    const int frame = PlayForm->currentFrame();
    if (state == Before && frame == kFrames - 3) {
      PlayForm->N6Click(nullptr);
      EXPECT_FALSE(PlayForm->playing());
      EXPECT_TRUE(PlayForm->N6->Checked());
      heldFrame = frame;
      pausedAt = GetTickCount();
      state = Paused;
    } else if (state == Paused) {
      held = held && frame == heldFrame;
      // Several periods of the timer, whatever the machine's speed.
      if (GetTickCount() - pausedAt > 1500) {
        PlayForm->N6Click(nullptr);
        EXPECT_TRUE(PlayForm->playing());
        EXPECT_FALSE(PlayForm->N6->Checked());
        state = Resumed;
      }
    } else if (state == Resumed && frame == kFrames - 1) {
      PlayForm->N6Click(nullptr);
      refusedKeptPlaying = PlayForm->playing() && !PlayForm->N6->Checked();
      state = Refused;
    }
  });
  EXPECT_EQ(state, Refused) << Seen(s.seen);
  EXPECT_TRUE(held);
  EXPECT_TRUE(refusedKeptPlaying);
  EXPECT_EQ(s.seen.back(), kFrames - 1) << Seen(s.seen);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "试放结束");
}

// What cannot be played says so once and closes: before the timer starts
// for the file and the rate, at the damaged frame for a picture that does
// not decode (after the frames before it were shown).
TEST_F(PlayFormTest, RefusesWhatCannotBePlayedWithOneMessage) {
  const Bytes good = NumberedRecording();
  Bytes beyond = good;
  beyond[12] = kFrames + 5;  // frame count beyond the index
  Bytes badImage = good;
  badImage[RecordOffset(good, 7) + 12] = 0;  // frame 7's zlib header
  struct Case {
    const char* name;
    const Bytes* bytes;  // null: no file
    float fps;
    const char* box;
    int lastShown;  // -1: nothing shown
  } cases[] = {
      {"no file", nullptr, 10, nullptr, -1},
      {"frame count beyond the index", &beyond, 10, "不能识别此lx文件,可能是版本过旧或不是录像文件", -1},
      {"rate zero", &good, 0, "设置定时器失败", -1},
      {"rate negative", &good, -2, "设置定时器失败", -1},
      {"frame 7 does not decode", &badImage, 10, "高度无损解压缩出错", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.boxes.clear();
    const std::wstring path = dir_ + L"damaged.lx";
    DeleteFileW(path.c_str());
    if (c.bytes) WriteBytes(path, *c.bytes);
    PlayForm->fileName = Ansi(path);
    PlayForm->framesPerSecond = c.fps;
    const Sampler s = Play();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const AnsiString want = c.box ? AnsiString(c.box) : "打开文件失败," + Ansi(path);
    EXPECT_EQ(boxes.boxes[0].text, want);
    if (c.lastShown >= 0) {
      ASSERT_FALSE(s.seen.empty());
      EXPECT_EQ(s.seen.back(), c.lastShown);
    }
    EXPECT_FALSE(PlayForm->playing());
  }
}

// Dubbing plays the pictures while the sound input is recorded, then saves
// it into soundFile with "录音成功"; the WAV is left for check_dub_wav.sh.
TEST_F(PlayFormTest, DubbingSavesTheSoundInput) {
  // The sound input (ctest points ALSA at it): a loud square wave in any
  // sample layout the driver reads it as.
  Bytes tone;
  for (int i = 0; i < 48000 * 2 * 20; ++i) {
    const int16_t v = (i / 50) % 2 ? 16000 : -16000;
    tone.push_back(uint8_t(v));
    tone.push_back(uint8_t(v >> 8));
  }
  WriteBytes(WinPath(PLAY_ALSA_HOME "/tone.raw"), tone);
  const std::wstring wav = WinPath(PLAY_OUT "/dub.wav");
  DeleteFileW(wav.c_str());
  PlayForm->dubbing = 1;
  PlayForm->soundFile = Ansi(wav);
  bool loopOffered = true;
  const Sampler s = Play([&](int) { loopOffered = PlayForm->N3->Enabled(); });
  EXPECT_FALSE(loopOffered);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "录音成功");
  EXPECT_EQ(s.seen.back(), kFrames - 1);
  const Bytes w = ReadBytes(wav);
  ASSERT_GT(w.size(), 44u);
  EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
  EXPECT_EQ(get16(w, 22), 1);         // mono
  EXPECT_EQ(get32(w, 24), 11025);     // the program's first sound format
  EXPECT_EQ(get16(w, 34), 8);
  int peak = 0;
  for (std::size_t i = 44; i < w.size(); ++i) peak = std::max(peak, std::abs(int(w[i]) - 128));
  EXPECT_GT(peak, 64) << "the tone did not come through";
}

}  // namespace
