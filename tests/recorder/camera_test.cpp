// The camera target without a camera: the YUY2 and I420 conversion against
// a floating-point BT.601 reference over every Y, U and V; frames of each
// kind into the capture bitmap, short and oversized ones included; the
// two-frame queue under a producer thread; the format list and the format
// dialog's size rule; the camera object over a scripted device that fails
// at each numbered step; the clock that decides which frame a camera
// picture is due as; and the messages the codes become.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ByteReader.h"
#include "CameraCapture.h"
#include "CameraFrames.h"
#include "Classes.h"
#include "Jpeg.h"

namespace {

uint8_t reference(double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

TEST(CameraConvert, EveryYuvWithinOneOfTheReference) {
  int worst = 0;
  for (int y = 0; y < 256; ++y)
    for (int u = 0; u < 256; ++u)
      for (int v = 0; v < 256; ++v) {
        uint8_t b, g, r;
        yuvToBgr(y, u, v, b, g, r);
        const double l = 1.164383 * (y - 16);
        const int db = std::abs(int(b) - reference(l + 2.017232 * (u - 128)));
        const int dg = std::abs(int(g) - reference(l - 0.391762 * (u - 128) - 0.812968 * (v - 128)));
        const int dr = std::abs(int(r) - reference(l + 1.596027 * (v - 128)));
        worst = std::max(worst, std::max(db, std::max(dg, dr)));
        ASSERT_LE(std::max(db, std::max(dg, dr)), 1) << y << " " << u << " " << v;
      }
  EXPECT_LE(worst, 1);
  uint8_t b, g, r;
  yuvToBgr(235, 128, 128, b, g, r);
  EXPECT_EQ(b + g * 256 + r * 65536, 0xFFFFFF);
  yuvToBgr(16, 128, 128, b, g, r);
  EXPECT_EQ(b + g + r, 0);
  // Full-range input beyond the studio range is clamped, not wrapped.
  yuvToBgr(255, 255, 255, b, g, r);
  EXPECT_EQ(b, 255);
  EXPECT_EQ(r, 255);
  yuvToBgr(0, 0, 0, b, g, r);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(r, 0);
}

TBitmap* picture32(TBitmap& b, int w, int h, uint8_t fill) {
  b.SetPixelFormat(pf32bit);
  b.SetSize(w, h);
  std::memset(b.Bits(), fill, std::size_t(b.Stride()) * h);
  return &b;
}

// The frame converters give yuvToBgr's bytes for every Y, U and V: for each
// U a 256 x 256 frame holds every V with every Y (YUY2: row V, pixel x has Y
// x; I420: the 2 x 2 block b has V b / 64 and the Ys 4 (b mod 64) + 0..3).
TEST(CameraConvert, FramesGiveYuvToBgrForEveryYuv) {
  TBitmap b;
  std::vector<uint8_t> yuy2(256 * 256 * 2), i420(256 * 256 * 3 / 2);
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < 256; ++v)
      for (int x = 0; x < 256; x += 2) {
        uint8_t* p = &yuy2[std::size_t(v * 256 + x) * 2];
        p[0] = uint8_t(x), p[1] = uint8_t(u), p[2] = uint8_t(x + 1), p[3] = uint8_t(v);
      }
    for (int by = 0; by < 128; ++by)
      for (int bx = 0; bx < 128; ++bx) {
        const int block = by * 128 + bx;
        for (int d = 0; d < 4; ++d)
          i420[std::size_t(2 * by + d / 2) * 256 + 2 * bx + d % 2] = uint8_t(block % 64 * 4 + d);
        i420[65536 + by * 128 + bx] = uint8_t(u);
        i420[65536 + 16384 + by * 128 + bx] = uint8_t(block / 64);
      }
    for (bool isI420 : {false, true}) {
      const std::vector<uint8_t>& f = isI420 ? i420 : yuy2;
      ASSERT_TRUE(cameraFrameToPicture(isI420 ? CameraFrameKind::I420 : CameraFrameKind::Yuy2, f.data(), f.size(), 256,
                                       256, *picture32(b, 256, 256, 0x5A)));
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
          const int luma = isI420 ? (y / 2 * 128 + x / 2) % 64 * 4 + y % 2 * 2 + x % 2 : x;
          const int v = isI420 ? (y / 2 * 128 + x / 2) / 64 : y;
          uint8_t eb, eg, er;
          yuvToBgr(luma, u, v, eb, eg, er);
          const uint8_t* p = b.ScanLine(y) + 4 * x;
          ASSERT_EQ(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24, eb | eg << 8 | er << 16)
              << (isI420 ? "I420" : "YUY2") << " Y " << luma << " U " << u << " V " << v;
        }
    }
  }
}

// A frame whose pixel (x, y) has Y = x * 7 + y, U = y * 13, V = x * 5.
std::vector<uint8_t> yuy2Frame(int w, int h) {
  std::vector<uint8_t> f(std::size_t(w) * h * 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; x += 2) {
      uint8_t* p = &f[(std::size_t(y) * w + x) * 2];
      p[0] = uint8_t(x * 7 + y);
      p[1] = uint8_t(y * 13);
      p[2] = uint8_t((x + 1) * 7 + y);
      p[3] = uint8_t(x * 5);
    }
  return f;
}
std::vector<uint8_t> i420Frame(int w, int h) {
  std::vector<uint8_t> f(std::size_t(w) * h * 3 / 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f[std::size_t(y) * w + x] = uint8_t(x * 7 + y);
  uint8_t* u = &f[std::size_t(w) * h];
  uint8_t* v = u + std::size_t(w / 2) * (h / 2);
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      u[y * (w / 2) + x] = uint8_t(2 * y * 13);
      v[y * (w / 2) + x] = uint8_t(2 * x * 5);
    }
  return f;
}

// The pixels the two test frames must give: U of the pixel's row (YUY2) or
// of its pair of rows (I420), V of its pair of columns.
void expectPixels(const TBitmap& b, int w, int h, bool i420) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t eb, eg, er;
      yuvToBgr(uint8_t(x * 7 + y), uint8_t((i420 ? y & ~1 : y) * 13), uint8_t((x & ~1) * 5), eb, eg, er);
      const uint8_t* p = b.ScanLine(y) + 4 * x;
      ASSERT_EQ(p[0] | p[1] << 8 | p[2] << 16, eb | eg << 8 | er << 16) << (i420 ? "I420" : "YUY2") << " (" << x
                                                                        << "," << y << ")";
    }
}

TEST(CameraConvert, FramesIntoThePicture) {
  TBitmap b;
  std::vector<uint8_t> f;
  // Rows converted eight pixels a step, and rows with four left over.
  for (int w : {16, 20}) {
    f = yuy2Frame(w, 6);
    ASSERT_TRUE(cameraFrameToPicture(CameraFrameKind::Yuy2, f.data(), f.size(), w, 6, *picture32(b, w, 6, 0)));
    expectPixels(b, w, 6, false);
    f = i420Frame(w, 6);
    ASSERT_TRUE(cameraFrameToPicture(CameraFrameKind::I420, f.data(), f.size(), w, 6, *picture32(b, w, 6, 0)));
    expectPixels(b, w, 6, true);
  }

  // Short frames are dropped, the picture untouched.
  for (CameraFrameKind k : {CameraFrameKind::Yuy2, CameraFrameKind::I420}) {
    f = k == CameraFrameKind::Yuy2 ? yuy2Frame(16, 6) : i420Frame(16, 6);
    EXPECT_FALSE(cameraFrameToPicture(k, f.data(), f.size() - 1, 16, 6, *picture32(b, 16, 6, 0x5A)));
    EXPECT_EQ(b.Bits()[0], 0x5A);
    // A picture of another size or depth is not written into.
    EXPECT_FALSE(cameraFrameToPicture(k, f.data(), f.size(), 16, 6, *picture32(b, 16, 5, 0)));
  }
  // A width that is not a multiple of 4 is not converted.
  f = yuy2Frame(322, 2);
  EXPECT_TRUE(cameraFrameToPicture(CameraFrameKind::Yuy2, f.data(), f.size(), 322, 2, *picture32(b, 322, 2, 0x33)));
  EXPECT_EQ(b.ScanLine(1)[5], 0x33);

  // RGB rows go in as they are, never beyond the picture.
  TBitmap rgb;
  rgb.SetPixelFormat(pf24bit);
  rgb.SetSize(5, 3);
  std::vector<uint8_t> big(std::size_t(rgb.Stride()) * 3 + 1000, 0x77);
  EXPECT_TRUE(cameraFrameToPicture(CameraFrameKind::Rgb, big.data(), big.size(), 5, 3, rgb));
  EXPECT_EQ(rgb.Bits()[std::size_t(rgb.Stride()) * 3 - 1], 0x77);
  std::vector<uint8_t> small(4, 0x11);
  EXPECT_TRUE(cameraFrameToPicture(CameraFrameKind::Rgb, small.data(), small.size(), 5, 3, rgb));
  EXPECT_EQ(rgb.Bits()[3], 0x11);
  EXPECT_EQ(rgb.Bits()[4], 0x77);
}

TEST(CameraConvert, MotionJpegFrames) {
  TBitmap source;
  source.SetPixelFormat(pf24bit);
  source.SetSize(24, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      uint8_t* p = source.ScanLine(y) + 3 * x;
      p[0] = 40;
      p[1] = uint8_t(x < 12 ? 200 : 30);
      p[2] = 90;
    }
  TJPEGImage jpeg;
  jpeg.CompressionQuality = 95;
  jpeg.Assign(source);
  TMemoryStream s;
  jpeg.SaveToStream(s);
  std::vector<uint8_t> f = s.Bytes();
  TBitmap b;
  // The picture is cut at the bitmap's edges.
  ASSERT_TRUE(cameraFrameToPicture(CameraFrameKind::Mjpg, f.data(), f.size(), 20, 10, *picture32(b, 20, 10, 0)));
  EXPECT_NEAR(b.ScanLine(9)[4 * 2 + 1], 200, 8);
  EXPECT_NEAR(b.ScanLine(9)[4 * 19 + 1], 30, 8);
  // Not ending in FF D9, or not a JPEG at all: not drawn.
  EXPECT_FALSE(cameraFrameToPicture(CameraFrameKind::Mjpg, f.data(), f.size() - 1, 20, 10, *picture32(b, 20, 10, 0)));
  std::vector<uint8_t> junk{0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
  EXPECT_FALSE(cameraFrameToPicture(CameraFrameKind::Mjpg, junk.data(), junk.size(), 20, 10, b));
  EXPECT_EQ(b.ScanLine(0)[0], 0);
}

TEST(CameraQueue, ThirdFrameDroppedOrderKept) {
  CameraFrameQueue q;
  const uint8_t a[] = {1}, b[] = {2, 2}, c[] = {3, 3, 3};
  EXPECT_EQ(q.push(a, 1), 1);
  EXPECT_EQ(q.push(b, 2), 2);
  EXPECT_EQ(q.push(c, 3), 2);
  std::vector<uint8_t> f;
  ASSERT_TRUE(q.take(f));
  EXPECT_EQ(f, std::vector<uint8_t>{1});
  EXPECT_EQ(q.push(c, 3), 2);
  ASSERT_TRUE(q.take(f));
  EXPECT_EQ(f, (std::vector<uint8_t>{2, 2}));
  ASSERT_TRUE(q.take(f));
  EXPECT_EQ(f, (std::vector<uint8_t>{3, 3, 3}));
  EXPECT_FALSE(q.take(f));
  q.push(a, 1);
  q.clear();
  EXPECT_EQ(q.count(), 0);
  EXPECT_FALSE(q.take(f));
}

TEST(CameraQueue, UnderAProducerThread) {
  // The producer numbers its frames; what the consumer takes must come in
  // rising order and whole, and a frame is lost only while two wait.
  struct CountingLock : CameraFrameQueue::Lock {
    std::mutex m;
    std::atomic<int> held{0};
    void lock() override { m.lock(); ++held; }
    void unlock() override { m.unlock(); }
  } lock;
  CameraFrameQueue q(&lock);
  const int kFrames = 20000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    std::vector<uint8_t> frame(64);
    for (int n = 0; n < kFrames; ++n) {
      putU32(frame.data(), uint32_t(n));
      for (std::size_t i = 4; i < frame.size(); ++i) frame[i] = uint8_t(n + i);
      q.push(frame.data(), frame.size());
    }
    done = true;
  });
  int last = -1, taken = 0;
  std::vector<uint8_t> f;
  while (!done || q.count() > 0) {
    if (!q.take(f)) continue;
    ASSERT_EQ(f.size(), 64u);
    const int n = int(getU32(f.data()));
    ASSERT_GT(n, last);
    ASSERT_LT(n, kFrames);
    for (std::size_t i = 4; i < f.size(); ++i) ASSERT_EQ(f[i], uint8_t(n + i));
    last = n;
    ++taken;
  }
  producer.join();
  EXPECT_GT(taken, 0);
  EXPECT_GT(lock.held.load(), 0);
}

// ---- the format list and the dialog's rule -------------------------------------------

TEST(CameraFormats, SortedByKindThenSizeEqualOnesAfter) {
  std::vector<void*> freed;
  int tags[8];
  mysxtgsclass list([&](void* t) { freed.push_back(t); });
  list.insert({640, 480, 1, &tags[0]});
  list.insert({320, 240, 1, &tags[1]});
  list.insert({800, 600, 0, &tags[2]});
  list.insert({320, 240, 1, &tags[3]});  // equal in kind and size: after the first
  list.insert({160, 120, 3, &tags[4]});
  list.insert({240, 320, 1, &tags[5]});  // same area as 320 x 240
  ASSERT_EQ(list.count(), 6);
  const void* order[] = {&tags[2], &tags[1], &tags[3], &tags[5], &tags[0], &tags[4]};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list[i].mediaType, order[i]) << i;
  EXPECT_EQ(list.find("YUY2", 320, 240), 1);
  EXPECT_EQ(list.find("YUY2", 800, 600), -1);
  EXPECT_EQ(formatNames(list), (std::vector<AnsiString>{"RGB24", "YUY2", "MJPG"}));
  std::vector<AnsiString> sizes;
  for (int i : sizesOf(list, "YUY2")) sizes.push_back(sizeText(list[i].width, list[i].height));
  EXPECT_EQ(sizes, (std::vector<AnsiString>{"320*240", "320*240", "240*320", "640*480"}));

  int w = 640, h = 480;
  EXPECT_EQ(chooseSize(list, "YUY2", w, h), 3);
  w = 800, h = 600;  // a size the format lacks: 320 x 240 when offered
  EXPECT_EQ(chooseSize(list, "YUY2", w, h), 0);
  EXPECT_EQ(w * 1000 + h, 320240);
  w = 1024, h = 768;  // neither: the first
  EXPECT_EQ(chooseSize(list, "MJPG", w, h), 0);
  EXPECT_EQ(w * 1000 + h, 320240);
  EXPECT_EQ(chooseSize(list, "I420", w, h), -1);

  list.clear();
  EXPECT_EQ(freed.size(), 6u);
  for (int i = 0; i < mysxtgsclass::kMaxEntries + 3; ++i) list.insert({i, 1, 0, &tags[i % 8]});
  EXPECT_EQ(list.count(), mysxtgsclass::kMaxEntries);
  EXPECT_EQ(freed.size(), 9u);  // what a full list does not take is freed
}

// ---- the camera object over a scripted device ----------------------------------------

struct ScriptedDevice : CameraDevice {
  int openResult = 1, formatsResult = 1, setResult = 1, buildResult = 1, runResult = 1;
  bool configurable = true, open = false, graph = false;
  CameraStreamFormat takes{320, 240, 16, cameraFourCC('Y', 'U', 'Y', '2')};
  int64_t lastFrameTime = 0;
  int builds = 0, opens = 0;
  std::function<void(const uint8_t*, std::size_t)> sink;

  int openDevice(AnsiString& name) override {
    ++opens;
    if (openResult != 1) return openResult;
    open = true;
    name = "Test Camera";
    return 1;
  }
  int readFormats(mysxtgsclass& list) override {
    if (formatsResult != 1) return formatsResult;
    list.insert({320, 240, 1, nullptr});
    list.insert({640, 480, 1, nullptr});
    list.insert({320, 240, 0, nullptr});
    return 1;
  }
  std::function<void(void*)> formatFreer() override { return nullptr; }
  int setFormat(const CameraFormat& e, int w, int h, int64_t frameTime, CameraStreamFormat& chosen) override {
    lastFrameTime = frameTime;
    if (setResult != 1) return setResult;
    chosen = takes;
    chosen.width = w;
    chosen.height = h;
    (void)e;
    return 1;
  }
  void closeDevice() override { open = false; }
  bool hasDevice() const override { return open; }
  bool stillConfigurable() override { return configurable && open; }
  int buildGraph(std::function<void(const uint8_t*, std::size_t)> frame) override {
    ++builds;
    if (buildResult != 1) return buildResult;
    sink = std::move(frame);
    graph = true;
    return 1;
  }
  int runGraph() override {
    if (runResult != 1) {
      graph = false;
      return runResult;
    }
    return 1;
  }
  void stopGraph() override { graph = false; }
  bool showProperties() override { return open; }
};

struct ScriptedChooser : CameraChooser {
  bool accept = true;
  AnsiString format = "YUY2";
  int width = 320, height = 240;
  AnsiString shownName;
  bool choose(const AnsiString& name, const mysxtgsclass&, AnsiString& f, int& w, int& h) override {
    shownName = name;
    f = format;
    w = width;
    h = height;
    return accept;
  }
};

TEST(CameraObject, ConfigureResultsAndTheDeviceLetGo) {
  struct Row {
    const char* name;
    void (*script)(ScriptedDevice&, ScriptedChooser&);
    int result;
  };
  const Row rows[] = {
      {"no camera", [](ScriptedDevice& d, ScriptedChooser&) { d.openResult = -1; }, -1},
      {"no enumerator", [](ScriptedDevice& d, ScriptedChooser&) { d.openResult = -10; }, -10},
      {"no name", [](ScriptedDevice& d, ScriptedChooser&) { d.openResult = -14; }, -14},
      {"no stream configuration", [](ScriptedDevice& d, ScriptedChooser&) { d.formatsResult = -16; }, -16},
      {"cancelled", [](ScriptedDevice&, ScriptedChooser& c) { c.accept = false; }, 0},
      {"no such entry", [](ScriptedDevice&, ScriptedChooser& c) { c.width = 800; }, -19},
      {"format refused", [](ScriptedDevice& d, ScriptedChooser&) { d.setResult = -3; }, -20},
      {"configured", [](ScriptedDevice&, ScriptedChooser&) {}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* device = new ScriptedDevice;
    ScriptedChooser chooser;
    row.script(*device, chooser);
    myshexiangtouclass camera(std::unique_ptr<CameraDevice>(device), &chooser);
    EXPECT_EQ(camera.configure(), row.result);
    EXPECT_EQ(camera.configured, row.result == 1);
    EXPECT_EQ(device->open, row.result == 1);
    if (row.result == 1) {
      EXPECT_EQ(chooser.shownName, "Test Camera");
      EXPECT_EQ(camera.width * 1000 + camera.height, 320240);
    }
  }
}

TEST(CameraObject, StartSwitchStopAndFrames) {
  auto* device = new ScriptedDevice;
  ScriptedChooser chooser;
  std::vector<AnsiString> said;
  myshexiangtouclass camera(std::unique_ptr<CameraDevice>(device), &chooser, nullptr,
                            [&](const AnsiString& m) { said.push_back(m); });
  std::vector<int> notified;
  camera.notify = [&](int mode) { notified.push_back(mode); };

  // Not configured yet: the start configures at the rate it asks for.
  ASSERT_EQ(camera.startGraph(40, 2), 1);
  EXPECT_EQ(camera.framesPerSecond, 25);
  EXPECT_EQ(device->lastFrameTime, 40 * 10000);
  EXPECT_EQ(camera.mode(), 2);
  EXPECT_EQ(camera.bitsPerPixel, 32);
  EXPECT_EQ(camera.frameKind, CameraFrameKind::Yuy2);
  // Running: switching to recording keeps the graph.
  ASSERT_EQ(camera.startGraph(100, 1), 1);
  EXPECT_EQ(device->builds, 1);
  EXPECT_EQ(camera.mode(), 1);

  // Frames arrive on the device's thread: one notice per waiting frame.
  std::vector<uint8_t> frame = yuy2Frame(320, 240);
  device->sink(frame.data(), frame.size());
  device->sink(frame.data(), frame.size());
  device->sink(frame.data(), frame.size());
  EXPECT_EQ(notified, (std::vector<int>{1, 1, 1, 1, 1}));
  TBitmap into;
  picture32(into, 320, 240, 0);
  EXPECT_TRUE(camera.takeFrame(&into));
  EXPECT_TRUE(camera.takeFrame(&into));
  EXPECT_FALSE(camera.takeFrame(&into));

  EXPECT_EQ(camera.stop(), 1);
  EXPECT_EQ(camera.stop(), 0);
  EXPECT_FALSE(device->graph);
  EXPECT_EQ(camera.mode(), 0);

  // Started again while configured: no dialog, the device still there.
  chooser.accept = false;
  ASSERT_EQ(camera.startGraph(100, 2), 1);
  camera.stop();
  // Unplugged since: configured again, and the dialog's cancel is a quiet 0.
  device->configurable = false;
  EXPECT_EQ(camera.startGraph(100, 2), 0);
  EXPECT_TRUE(said.empty());
  // A device that now fails at binding: the class says so and gives 0.
  device->openResult = -12;
  EXPECT_EQ(camera.startGraph(100, 2), 0);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "设置过程出错,错误编号:-12");
}

TEST(CameraObject, GraphFailuresAndUnknownFormats) {
  struct Row {
    const char* name;
    void (*script)(ScriptedDevice&);
    int result;
  };
  const Row rows[] = {
      {"no graph", [](ScriptedDevice& d) { d.buildResult = -100; }, -100},
      {"not rendered", [](ScriptedDevice& d) { d.buildResult = -110; }, -110},
      {"not running", [](ScriptedDevice& d) { d.runResult = -114; }, -114},
      {"other compression", [](ScriptedDevice& d) { d.takes.compression = cameraFourCC('H', '2', '6', '4'); }, -91},
      {"other depth", [](ScriptedDevice& d) { d.takes = CameraStreamFormat{0, 0, 8, 0}; }, -91},
      {"RGB24", [](ScriptedDevice& d) { d.takes = CameraStreamFormat{0, 0, 24, 0}; }, 1},
      {"I420", [](ScriptedDevice& d) { d.takes.compression = cameraFourCC('I', '4', '2', '0'); }, 1},
      {"MJPG", [](ScriptedDevice& d) { d.takes.compression = cameraFourCC('M', 'J', 'P', 'G'); }, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* device = new ScriptedDevice;
    row.script(*device);
    ScriptedChooser chooser;
    myshexiangtouclass camera(std::unique_ptr<CameraDevice>(device), &chooser);
    EXPECT_EQ(camera.startGraph(100, 1), row.result);
    EXPECT_EQ(camera.running.load(), row.result == 1);
    EXPECT_EQ(device->graph, row.result == 1);
  }
}

TEST(CameraClock, DueFrames) {
  struct Row {
    int64_t now;
    int written;
    bool skip;
    int frames;
  };
  // Frame 0 due at 1000, one every 100 ms (a picture up to a third of an
  // interval early counts as the next frame).
  const Row rows[] = {
      {1000, 0, false, 1}, {1100, 1, false, 1}, {1066, 1, false, 1}, {1300, 1, false, 3},
      {1500, 1, false, 5}, {1100, 3, true, 0},  {1100, 2, false, 1}, {1000, 5, true, 0},
  };
  for (const Row& r : rows) {
    const CameraDue d = cameraDue(r.now, 1000, 100, r.written);
    EXPECT_EQ(d.skip, r.skip) << r.now << " " << r.written;
    if (!r.skip) {
      EXPECT_EQ(d.frames, r.frames) << r.now << " " << r.written;
    }
  }
}

TEST(CameraMessages, CodesToTexts) {
  EXPECT_EQ(cameraStartMessage(-1), "未发现摄像头设备");
  EXPECT_EQ(cameraStartMessage(-114), cameraStartMessage(-110));
  EXPECT_EQ(cameraStartMessage(-105), "意外错误:-105");
  EXPECT_EQ(cameraSetupMessage(-1), "未发现摄像头设备");
  EXPECT_EQ(cameraSetupMessage(-16), "连接摄像头出错,错误编号:-16");
  for (int quiet : {1, 0, -10}) EXPECT_EQ(cameraSetupMessage(quiet), "");
}

}  // namespace
