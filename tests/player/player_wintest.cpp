// The player stub under Wine: recordings written here from the layout tables
// (a copy of play.dat with the recording appended) are run as real programs,
// and what they show is read back from the screen: the colour of each frame
// in order, the recorded cursor, ranges, looping, Esc, the "LXPLAYFF" event,
// and the messages for damaged and password-protected files. The window-free
// parts (arguments, keys, the MP3 block) are checked directly.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ByteReader.h"
#include "PlayerCore.h"
#include "PlayerSound.h"
#include "player_fixture.h"
#include "player_run.h"

namespace {

using playfix::Recipe;

std::vector<uint8_t> stub() {
  std::ifstream f(PLAY_DAT, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::wstring writeExe(const std::string& name, const std::vector<uint8_t>& bytes) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::wstring path = std::wstring(dir) + L"vidorra_play_" + std::wstring(name.begin(), name.end()) + L".exe";
  FILE* f = _wfopen(path.c_str(), L"wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

// The colours the tests tell apart, from a screen pixel.
char classify(COLORREF c) {
  int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  auto hi = [](int v) { return v > 200; };
  auto lo = [](int v) { return v < 56; };
  if (hi(r) && lo(g) && lo(b)) return 'R';
  if (lo(r) && hi(g) && lo(b)) return 'G';
  if (lo(r) && lo(g) && hi(b)) return 'B';
  if (hi(r) && hi(g) && lo(b)) return 'Y';
  if (lo(r) && hi(g) && hi(b)) return 'C';
  if (hi(r) && lo(g) && hi(b)) return 'M';
  if (hi(r) && hi(g) && hi(b)) return 'W';
  return '?';
}

// A run of a recording written for it: the file goes with the run.
class PlayerRun : public checkers::PlayerRun {
public:
  PlayerRun(const std::wstring& exe, const std::wstring& args) : checkers::PlayerRun(exe, args, true) {}
};

// Samples picture points on the screen until the player ends (or ms pass) and
// gives the sequence of distinct colours seen at each point, unknown shades
// dropped.
// worstGap is the longest time between two looks (the first counted from
// `since`): a frame shorter than it may have come and gone unseen.
struct Timeline {
  std::string at[3];
  DWORD worstGap = 0;
};
// The picture sits centred in a client area larger than itself (full screen).
Timeline sample(PlayerRun& run, HWND w, const POINT (&pts)[3], DWORD ms, DWORD since = GetTickCount()) {
  Timeline t;
  DWORD last = since;
  HDC screen = GetDC(nullptr);
  RECT c;
  GetClientRect(w, &c);
  const int dx = c.right > playfix::kW ? (c.right - playfix::kW) / 2 : 0;
  const int dy = c.bottom > playfix::kH ? (c.bottom - playfix::kH) / 2 : 0;
  for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < ms && run.running() && IsWindow(w); Sleep(10)) {
    for (int i = 0; i < 3; ++i) {
      POINT p = {pts[i].x + dx, pts[i].y + dy};
      ClientToScreen(w, &p);
      char c = classify(GetPixel(screen, p.x, p.y));
      if (c != '?' && (t.at[i].empty() || t.at[i].back() != c)) t.at[i] += c;
    }
    const DWORD now = GetTickCount();
    t.worstGap = std::max(t.worstGap, now - last);
    last = now;
  }
  ReleaseDC(nullptr, screen);
  return t;
}

// Plays a recording under args up to three times, until the test was never
// starved of the processor for half a frame or more (a run in which it was
// proves nothing about the player). Each run after the first has frames twice
// as long, which a slow (emulated, loaded) machine samples. build gives the
// recording for a frame time; watch samples the playing window for that frame
// time and ends the run, and its timeline is given back.
Timeline WatchedPlay(const char* name, int msPerFrame, const wchar_t* args,
                     const std::function<std::vector<uint8_t>(int msPerFrame)>& build,
                     const std::function<Timeline(PlayerRun&, HWND, DWORD, int msPerFrame)>& watch) {
  Timeline t;
  for (int attempt = 1; attempt <= 3; ++attempt, msPerFrame *= 2) {
    PlayerRun run(writeExe(name, build(msPerFrame)), args);
    DWORD started = GetTickCount();
    if (!run.waitStarted(30000, &started)) {
      ADD_FAILURE() << name << ": the player never signalled its start";
      return Timeline{};
    }
    HWND w = run.window();
    if (!w) {
      ADD_FAILURE() << name << ": no player window";
      return Timeline{};
    }
    t = watch(run, w, started, msPerFrame);
    if (t.worstGap < DWORD(msPerFrame / 2)) break;
    std::printf("note: %s looked away for %lu ms at %d ms a frame%s\n", name, t.worstGap, msPerFrame,
                attempt < 3 ? "; played again" : "");
  }
  return t;
}

// Picture points: the centre, inside the cyan corner of frame 4, under the cursor.
const POINT kPoints[3] = {{32, 30}, {4, 4}, {playfix::kCursorX + 6, playfix::kCursorY + 6}};

struct PlayCase {
  const char* name;
  Recipe recipe;
  const wchar_t* args;
  const char* centre;  // colours at the centre, in order
  const char* corner;  // colours in the corner
  int frames;          // frames shown, for the playing time
};

TEST(PlayerStub, PlaysFramesInOrderWithCursorAndEndsAtTheEnd) {
  const std::vector<uint8_t> s = stub();
  ASSERT_GT(s.size(), 1000u);
  Recipe edit;
  edit.editKey = 12345;
  edit.bigImages = true;
  Recipe raw, zlib, full, outside;
  outside.cornerFromOutside = true;
  raw.soundPacking = 1;
  zlib.soundPacking = 2;
  full.fullScreen = 1;
  const PlayCase cases[] = {
      {"silent", Recipe{}, L"nowav", "RGBYW", "RGBYCW", 6},
      {"range_from_key_frame", Recipe{}, L"nowav playfromto(2,3)", "BY", "BY", 2},
      {"range_between_key_frames", Recipe{}, L"playfromto(3,4)", "Y", "YC", 2},
      {"edit_locked", edit, L"nowav", "RGBYW", "RGBYCW", 6},
      {"raw_sound", raw, L"", "RGBYW", "RGBYCW", 6},
      {"zlib_sound", zlib, L"", "RGBYW", "RGBYCW", 6},
      {"full_screen", full, L"nowav", "RGBYW", "RGBYCW", 6},
      // Drawn at its stored corner, only the image's cyan part is seen.
      {"corner_from_outside", outside, L"nowav", "RGBYW", "RGBYCW", 6},
  };
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    Recipe recipe = c.recipe;
    // A run in which this test itself was starved of the processor for half
    // a frame or more proves nothing about the player: it is run again with
    // frames twice as long, which a slow (emulated, loaded) machine samples.
    for (int attempt = 1;; ++attempt) {
      recipe.msPerFrame = 400 << (attempt - 1);
      PlayerRun run(writeExe(c.name, playfix::buildRecording(s, recipe)), c.args);
      // The first frame is on the screen before the start is signalled: the
      // first look counts from the last look that found no start yet.
      DWORD started = GetTickCount();
      ASSERT_TRUE(run.waitStarted(30000, &started));
      HWND w = run.window();
      ASSERT_NE(w, nullptr);
      wchar_t title[64];
      GetWindowTextW(w, title, 64);
      EXPECT_STREQ(title, L"Player test");
      if (recipe.fullScreen) {
        RECT r;
        GetWindowRect(w, &r);
        EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
      }
      Timeline t = sample(run, w, kPoints, DWORD(recipe.msPerFrame) * (c.frames + 9), started);
      EXPECT_EQ(run.waitExit(2000), 0);  // exitAtEnd
      const int played = int(GetTickCount() - started);
      if (t.worstGap >= DWORD(recipe.msPerFrame / 2) && attempt < 3) {
        std::printf("note: %s looked away for %lu ms; played again\n", c.name, t.worstGap);
        continue;
      }
      EXPECT_EQ(t.at[0], c.centre);
      EXPECT_EQ(t.at[1], c.corner);
      EXPECT_EQ(t.at[2], "M");  // the recorded cursor, over every frame
      // Each frame has its msPerFrame; the bound above leaves room for Wine.
      EXPECT_GE(played, c.frames * recipe.msPerFrame - 60);
      EXPECT_LE(played, c.frames * recipe.msPerFrame + 1500);
      break;
    }
  }
}

// A multi-section recording plays its sections one after the other.
TEST(PlayerStub, PlaysTheSectionsOfAJoinedRecording) {
  const std::vector<uint8_t> s = stub();
  const auto joined = [&s](int msPerFrame) {
    Recipe recipe;
    recipe.msPerFrame = msPerFrame;
    const std::vector<uint8_t> one = playfix::buildRecording(s, recipe);
    return exefix::buildMulti({one, one}, int32_t(s.size()));
  };
  const Timeline t =
      WatchedPlay("sections", 100, L"nowav", joined, [](PlayerRun& run, HWND w, DWORD started, int msPerFrame) {
        const Timeline seen = sample(run, w, kPoints, DWORD(50 * msPerFrame), started);
        EXPECT_EQ(run.waitExit(2000), 0);
        return seen;
      });
  EXPECT_EQ(t.at[0], "RGBYWRGBYW");
}

TEST(PlayerStub, LoopsUntilEscEndsIt) {
  Recipe recipe;
  recipe.msPerFrame = 100;
  recipe.loop = 1;
  recipe.exitAtEnd = 0;
  PlayerRun run(writeExe("loop", playfix::buildRecording(stub(), recipe)), L"nowav");
  ASSERT_TRUE(run.waitStarted());
  HWND w = run.window();
  ASSERT_NE(w, nullptr);
  Timeline t = sample(run, w, kPoints, 1500);
  EXPECT_NE(t.at[0].find("WR"), std::string::npos) << t.at[0];  // back to frame 0 after frame 5
  EXPECT_TRUE(run.running());
  PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(run.waitExit(3000), 0);
}

TEST(PlayerStub, HoldsTheLastFrameWithoutExitAtEnd) {
  const std::vector<uint8_t> s = stub();
  const auto held = [&s](int msPerFrame) {
    Recipe recipe;
    recipe.msPerFrame = msPerFrame;
    recipe.exitAtEnd = 0;
    return playfix::buildRecording(s, recipe);
  };
  const Timeline t = WatchedPlay("hold", 50, L"nowav playfromto(0,1)", held,
                                 [](PlayerRun& run, HWND w, DWORD started, int msPerFrame) {
                                   const Timeline seen = sample(run, w, kPoints, DWORD(16 * msPerFrame), started);
                                   EXPECT_TRUE(run.running());
                                   PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
                                   EXPECT_EQ(run.waitExit(3000), 0);
                                   return seen;
                                 });
  EXPECT_EQ(t.at[0], "RG");
}

// Files that cannot be played: "LXPLAYFF" is still set (a dubbing caller
// waits for it), a message says why, and the player ends with code 1.
TEST(PlayerStub, RefusesDamagedFiles) {
  const std::vector<uint8_t> s = stub();
  std::vector<uint8_t> good = playfix::buildRecording(s, Recipe{});
  std::vector<uint8_t> cutTail(good.begin(), good.end() - 10);
  // Frame 3's image length (after its cursor block, update number and
  // rectangle) made larger than the file.
  std::vector<uint8_t> badFrame = good;
  {
    std::vector<uint8_t> green = playfix::solidImage(playfix::kW, playfix::kH, playfix::kBlue);
    std::size_t at = std::search(badFrame.begin(), badFrame.end(), green.begin(), green.end()) -
                     badFrame.begin();
    ASSERT_LT(at, badFrame.size());
    std::size_t frame3Len = at + green.size() + 4 /* -2 */ + 12 /* cursor */ + 4 + 16;
    exefix::Bytes b;
    b.b = badFrame;
    b.put32(frame3Len, 0x7FFFFFF0);
    badFrame = b.b;
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const wchar_t* words;  // part of the message
  } cases[] = {
      {"cut_tail", cutTail, L"损坏"},
      {"bad_frame", badFrame, L"损坏"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRun run(writeExe(c.name, c.bytes), L"nowav");
    ASSERT_TRUE(run.waitStarted());
    std::wstring text = run.confirmMessage();
    EXPECT_NE(text.find(c.words), std::wstring::npos);
    EXPECT_EQ(run.waitExit(3000), 1);
  }
}

BOOL CALLBACK findEdit(HWND w, LPARAM p) {
  wchar_t cls[32];
  if (GetClassNameW(w, cls, 32) && !_wcsicmp(cls, L"Edit")) {
    *reinterpret_cast<HWND*>(p) = w;
    return FALSE;
  }
  return TRUE;
}

// A password-protected recording asks first: the right password plays it
// (its larger images unscrambled with the password), a wrong one ends it with
// a message, Cancel ends it quietly.
TEST(PlayerStub, AsksForThePlaybackPassword) {
  Recipe recipe;
  recipe.password = "pw\xc4\xe3!";  // CP936 bytes in a password count too
  recipe.bigImages = true;
  const std::vector<uint8_t> exe = playfix::buildRecording(stub(), recipe);
  struct {
    const char* name;
    const wchar_t* typed;  // nullptr: Cancel
    const char* centre;
    int exitCode;
  } cases[] = {
      {"right", L"pw\x4f60!", "RGBYW", 0},
      {"wrong", L"pw!", "", 1},
      {"cancel", nullptr, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRun run(writeExe(std::string("password_") + c.name, exe), L"nowav");
    HWND prompt = run.promptWindow();
    ASSERT_NE(prompt, nullptr);
    if (c.typed) {
      HWND edit = nullptr;
      EnumChildWindows(prompt, findEdit, LPARAM(&edit));
      ASSERT_NE(edit, nullptr);
      SendMessageW(edit, WM_SETTEXT, 0, LPARAM(c.typed));
      PostMessageW(prompt, WM_COMMAND, IDOK, 0);
    } else {
      PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
    }
    ASSERT_TRUE(run.waitStarted());
    if (c.exitCode == 0) {
      HWND w = run.window();
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(sample(run, w, kPoints, 6000).at[0], c.centre);
    } else if (c.typed) {
      EXPECT_NE(run.confirmMessage().find(L"密码"), std::wstring::npos);
    }
    EXPECT_EQ(run.waitExit(3000), c.exitCode);
  }
}

TEST(PlayerCore, ReadsItsArguments) {
  struct {
    const char* tail;
    bool noSound, range;
    int32_t first, last;
  } rows[] = {
      {"", false, false, 0, 0},
      {" nowav", true, false, 0, 0},
      {" playfromto(2,3)", false, true, 2, 3},
      {"nowav playfromto( 12 , 340 )", true, true, 12, 340},
      {" playfromto(2,", false, false, 0, 0},
      {" playfromto(a,3)", false, false, 0, 0},
      {" playfromto(99999999999,3)", false, false, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.tail);
    PlayerArgs a = parsePlayerArgs(r.tail);
    EXPECT_EQ(a.noSound, r.noSound);
    EXPECT_EQ(a.range, r.range);
    if (r.range) {
      EXPECT_EQ(a.first, r.first);
      EXPECT_EQ(a.last, r.last);
    }
  }
}

TEST(PlayerCore, ReadsTheMp3BlockWithinItsBounds) {
  exefix::Bytes b;
  b.zeros(36);  // the two formats
  b.i32(4);     // framesPerEntry
  b.i32(2);     // count: three offsets
  b.zeros(12);
  b.i32(5);
  b.raw(std::string("MP3!!"));
  SpanSource src(b.b);
  Mp3Block m;
  ASSERT_TRUE(readMp3Block(src, 0, src.size(), m));
  EXPECT_EQ(m.dataOffset, 36 + 8 + 12 + 4);
  EXPECT_EQ(m.dataLength, 5u);
  EXPECT_FALSE(readMp3Block(src, 0, src.size() - 1, m));  // data cut short
  b.put32(40, 1 << 29);                                    // index beyond the block
  SpanSource bad(b.b);
  EXPECT_FALSE(readMp3Block(bad, 0, bad.size(), m));
  b.put32(40, -1);
  SpanSource neg(b.b);
  EXPECT_FALSE(readMp3Block(neg, 0, neg.size(), m));
}

}  // namespace

namespace {

// Packing 5 through the system's MPEG Layer-3 decoder: frames made by hand
// (MPEG-1 Layer III, 128 kbit/s, 44,100 Hz, mono, side information and main
// data all zero, so every granule is silence) decode to 1,152 silent 16-bit
// samples a frame.
TEST(PlayerSound, DecodesMp3Blocks) {
  const int frames = 20, frameBytes = 144 * 128000 / 44100;  // 417
  exefix::Bytes b;
  b.zeros(18);  // PCM format that was coded: not needed by the player
  b.b.insert(b.b.end(), {0x55, 0, 1, 0});  // tag 85, mono
  b.i32(44100);
  b.i32(16000);  // average bytes per second
  b.b.insert(b.b.end(), {1, 0, 0, 0, 0, 0});  // block align, bits, extra size
  b.i32(0);  // framesPerEntry
  b.i32(0);  // one offset: the end
  b.i32(frames * frameBytes);
  b.i32(frames * frameBytes);
  for (int i = 0; i < frames; ++i) {
    b.b.insert(b.b.end(), {0xFF, 0xFB, 0x90, 0xC0});
    b.zeros(frameBytes - 4);
  }
  SpanSource src(b.b);
  Mp3Block block;
  ASSERT_TRUE(readMp3Block(src, 0, src.size(), block));
  std::vector<uint8_t> wav;
  ASSERT_TRUE(decodeMp3Block(src, block, wav));
  WavPcm pcm;
  ASSERT_TRUE(readWavPcm(wav, pcm));
  EXPECT_EQ(pcm.channels, 1);
  EXPECT_EQ(pcm.rate, 44100u);
  EXPECT_EQ(pcm.bits, 16);
  EXPECT_EQ(exefix::get32(wav, 40), int32_t(wav.size() - 44));
  // A decoder may hold back its delay; most of the frames come out, all (near) silent.
  EXPECT_GE(pcm.dataLength, std::size_t((frames - 4) * 1152 * 2));
  EXPECT_LE(pcm.dataLength, std::size_t(frames * 1152 * 2));
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
    int16_t v = int16_t(wav[i] | wav[i + 1] << 8);
    ASSERT_LE(std::abs(v), 64) << i;  // near silence: decoders round differently
  }
  // A block whose data is not MP3 decodes to nothing rather than noise.
  std::vector<uint8_t> junk = b.b;
  for (std::size_t i = 60; i < junk.size(); ++i) junk[i] = uint8_t(i * 7);
  SpanSource bad(junk);
  std::vector<uint8_t> none;
  EXPECT_FALSE(decodeMp3Block(bad, block, none) && none.size() > 44 + 1152 * 2 * 4);
}

}  // namespace
