// The camera target (see CameraCapture.h).
#include "CameraCapture.h"

#include "SysUtils.h"

namespace {
const char* const kKindNames[] = {"RGB24", "YUY2", "I420", "MJPG"};
}

// Kind numbers 0 to 3 index the name table; any other kind gets an empty name.
const char* mysxtgsclass::kindName(int kind) { return kind >= 0 && kind < 4 ? kKindNames[kind] : ""; }

// Entries stay sorted by kind, then by pixel area from small to large, and a new entry goes after
// every entry of equal kind and area, so equal ones keep their arrival order. Once kMaxEntries are
// held, the new format is not stored and its media type is released through free_.
void mysxtgsclass::insert(const CameraFormat& f) {
  if (count() >= kMaxEntries) {
    if (free_ && f.mediaType) free_(f.mediaType);
    return;
  }
  // The area is taken in 64 bits so width times height cannot overflow; 640*480 gives 307200 and
  // sorts before 1280*720's 921600 of the same kind.
  const int64_t area = int64_t(f.width) * f.height;
  auto at = entries_.begin();
  while (at != entries_.end() &&
         (at->kind < f.kind || (at->kind == f.kind && int64_t(at->width) * at->height <= area)))
    ++at;
  entries_.insert(at, f);
}

void mysxtgsclass::clear() {
  // Each entry's media type is released through free_, when one was given, before the entries are
  // dropped.
  if (free_)
    for (const CameraFormat& f : entries_)
      if (f.mediaType) free_(f.mediaType);
  entries_.clear();
}

int mysxtgsclass::find(const AnsiString& name, int width, int height) const {
  for (int i = 0; i < count(); ++i) {
    const CameraFormat& f = entries_[static_cast<std::size_t>(i)];
    if (name == kindName(f.kind) && f.width == width && f.height == height) return i;
  }
  return -1;
}

// Each kind name appears once, in list order, which insert keeps in ascending kind.
std::vector<AnsiString> formatNames(const mysxtgsclass& list) {
  std::vector<AnsiString> names;
  for (int i = 0; i < list.count(); ++i) {
    const AnsiString name = mysxtgsclass::kindName(list[i].kind);
    bool seen = false;
    for (const AnsiString& n : names) seen = seen || n == name;
    if (!seen) names.push_back(name);
  }
  return names;
}

// Gives list indexes of every entry of the named kind, smallest area first.
std::vector<int> sizesOf(const mysxtgsclass& list, const AnsiString& name) {
  std::vector<int> at;
  for (int i = 0; i < list.count(); ++i)
    if (name == mysxtgsclass::kindName(list[i].kind)) at.push_back(i);
  return at;
}

AnsiString sizeText(int width, int height) { return IntToStr(width) + "*" + IntToStr(height); }

// Returns a position within sizesOf, not a list index, or -1 when the kind has no entry. A miss on
// w*h overwrites w and h with 320*240 and tries again; a second miss returns 0, the smallest size,
// while w and h stay 320 and 240. For example, 800*600 among 640*480 and 320*240 misses, then
// finds 320*240 at position 0.
int chooseSize(const mysxtgsclass& list, const AnsiString& name, int& w, int& h) {
  const std::vector<int> sizes = sizesOf(list, name);
  if (sizes.empty()) return -1;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < sizes.size(); ++i)
      if (list[sizes[i]].width == w && list[sizes[i]].height == h) return static_cast<int>(i);
    // A request that already was 320*240 would only repeat the first pass.
    if (w == 320 && h == 240) break;
    w = 320;
    h = 240;
  }
  return 0;
}

AnsiString cameraStartMessage(int code) {
  switch (code) {
    case -1: return "未发现摄像头设备";
    case -2: return "创建失败";
    case -3: return "连接摄像头失败,请检查是否已经连接摄像头或是否有其它应用程序已经占用了摄像头";
    case -4: return "摄像头初始化失败";
    case -5: return "打开设置窗体失败1";
    case -6: return "打开设置窗体失败2";
    case -91:
      return "开始录制失败,可能是在摄像头视频格式设置窗体中没有将像数深度设置成RGB24或YUV2或I420造成的,请重新设置";
    case -110:
    case -114:
      return "连接摄像头出错。如果上次设置后更换了摄像头或拔插过摄像头,请先再次点 设置 "
             "按钮设置一下,然后再试。也可能是摄像头可能正被其它软件占用,请先关闭其它使用摄像头的软件,如果还是不行,"
             "重启电脑试试";
  }
  return "意外错误:" + IntToStr(code);
}

AnsiString cameraSetupMessage(int code) {
  if (code == -1) return "未发现摄像头设备";
  // Codes below -10 are shown with their number; every other code except -1 gives an empty text.
  if (code < -10) return "连接摄像头出错,错误编号:" + IntToStr(code);
  return AnsiString();
}

myshexiangtouclass::myshexiangtouclass(std::unique_ptr<CameraDevice> device, CameraChooser* chooser,
                                       CameraFrameQueue::Lock* lock,
                                       std::function<void(const AnsiString&)> message)
    : device_(std::move(device)), chooser_(chooser), queue_(lock), message_(std::move(message)) {}

myshexiangtouclass::~myshexiangtouclass() {
  stop();
  device_->closeDevice();
}

// Returns 1 when a chosen format is set, 0 when there is no chooser or it declines, -19 for a
// choice not in the list, -20 when setFormat fails, or the code from openDevice or readFormats.
// The device is closed on every result but 1.
int myshexiangtouclass::configure() {
  device_->closeDevice();
  AnsiString name;
  int r = device_->openDevice(name);
  if (r != 1) {
    device_->closeDevice();
    return r;
  }
  deviceName = name;
  mysxtgsclass list(device_->formatFreer());
  r = device_->readFormats(list);
  if (r == 1) {
    AnsiString format;
    int w = 0, h = 0;
    if (!chooser_ || !chooser_->choose(name, list, format, w, h)) {
      r = 0;
    } else {
      const int at = list.find(format, w, h);
      if (at < 0) {
        r = -19;
      } else {
        width = w;
        height = h;
        const int fps = framesPerSecond < 1 ? 1 : framesPerSecond;
        // The frame time is in 100-nanosecond units: 30 fps gives 1000/30 = 33 ms, times 10000 =
        // 330000.
        const int64_t frameTime = int64_t(1000 / fps) * 10000;
        r = device_->setFormat(list[at], w, h, frameTime, chosenFormat) == 1 ? 1 : -20;
        if (r == 1) configured = true;
      }
    }
  }
  list.clear();
  if (r != 1) device_->closeDevice();
  return r;
}

int myshexiangtouclass::startGraph(int msPerFrame, int mode) {
  // While running, modes 1 and 2 only switch the mode; any other mode goes on to build the graph
  // again.
  if (running.load() && (mode == 1 || mode == 2)) {
    mode_.store(mode);
    return 1;
  }
  // The rate is the one this start asks for: configure sets the device's
  // frame time from it.
  if (msPerFrame > 0) framesPerSecond = 1000 / msPerFrame < 1 ? 1 : 1000 / msPerFrame;
  mode_.store(mode);
  if (!configured || !device_->stillConfigurable()) {
    const int r = configure();
    // 0 and -1 are returned as they are; any other failure is shown through message_ and returned
    // as 0.
    if (r == 0 || r == -1) return r;
    if (r != 1) {
      if (message_) message_("设置过程出错,错误编号:" + IntToStr(r));
      return 0;
    }
  }
  int r = device_->buildGraph([this](const uint8_t* data, std::size_t size) { onFrame(data, size); });
  if (r != 1) return r;
  queue_.clear();
  const int bits = chosenFormat.bitCount;
  bool known = bits == 12 || bits == 16 || bits == 24 || bits == 32;
  bitsPerPixel = bits;
  // I420, YUY2 and MJPG frames are reported as 32 bits per pixel whatever their own depth. An
  // unknown compression or depth stops the graph and returns -91.
  switch (chosenFormat.compression) {
    case 0: frameKind = CameraFrameKind::Rgb; break;
    case cameraFourCC('I', '4', '2', '0'): frameKind = CameraFrameKind::I420; bitsPerPixel = 32; break;
    case cameraFourCC('Y', 'U', 'Y', '2'): frameKind = CameraFrameKind::Yuy2; bitsPerPixel = 32; break;
    case cameraFourCC('M', 'J', 'P', 'G'): frameKind = CameraFrameKind::Mjpg; bitsPerPixel = 32; break;
    default: known = false;
  }
  if (!known) {
    device_->stopGraph();
    return -91;
  }
  frameWidth = width;
  frameHeight = height;
  r = device_->runGraph();
  if (r != 1) return r;
  running.store(true);
  configured = true;
  return 1;
}

int myshexiangtouclass::stop() {
  if (!running.load()) return 0;
  running.store(false);
  device_->stopGraph();
  queue_.clear();
  mode_.store(0);
  return 1;
}

bool myshexiangtouclass::takeFrame(TBitmap* into) {
  if (!into || !queue_.take(taken_)) return false;
  const bool ok = cameraFrameToPicture(frameKind, taken_.data(), taken_.size(), frameWidth, frameHeight, *into);
  // Swapping with an empty vector frees taken_'s buffer instead of only emptying it.
  std::vector<uint8_t>().swap(taken_);
  return ok;
}

bool myshexiangtouclass::showProperties() { return device_->hasDevice() && device_->showProperties(); }

void myshexiangtouclass::onFrame(const uint8_t* data, std::size_t size) {
  if (!data) return;
  // notify runs once for each count that push returns, each time with the current mode.
  const int waiting = queue_.push(data, size);
  if (notify)
    for (int i = 0; i < waiting; ++i) notify(mode_.load());
}
