// The camera target: myshexiangtouclass finds the first video input device,
// lets the user choose a stream format (mysxtgsclass is the list of formats
// the device offers, CameraChooser the dialog), runs the capture graph with
// the device's frames going into a queue of at most two (CameraFrames.h),
// and turns a queued frame into the capture bitmap on the GUI thread. It
// runs in one of two modes, preview (2, frames drawn into the main window)
// and recording (1, each frame drives one tick); a running graph switches
// between them without being rebuilt.
//
// The device side (DirectShow on Windows: the device enumerator, its stream
// capabilities, the graph of capture filter, sample grabber and null
// renderer, SetFormat, the property pages) is CameraDevice; tests fake it
// with scripted formats and failures at each numbered step. Portable.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "CameraFrames.h"
#include "Graphics.h"
#include "System.h"

// One stream format a device offers. mediaType is the device's own
// description of it (freed by the list's owner through the device).
struct CameraFormat {
  int width = 0, height = 0;
  int kind = 0;  // 0 "RGB24", 1 "YUY2", 2 "I420", 3 "MJPG"
  void* mediaType = nullptr;
};

// The formats, sorted by kind and then by width x height; an entry equal in
// both goes after those already there; at most 100 (a full list frees what
// it does not take).
class mysxtgsclass {
public:
  static constexpr int kMaxEntries = 100;
  explicit mysxtgsclass(std::function<void(void*)> freeType = nullptr) : free_(std::move(freeType)) {}
  ~mysxtgsclass() { clear(); }
  mysxtgsclass(const mysxtgsclass&) = delete;
  mysxtgsclass& operator=(const mysxtgsclass&) = delete;

  void insert(const CameraFormat& f);
  void clear();
  int count() const { return static_cast<int>(entries_.size()); }
  const CameraFormat& operator[](int i) const { return entries_[static_cast<std::size_t>(i)]; }
  // The entry of that format name and size; -1 when none.
  int find(const AnsiString& name, int width, int height) const;
  static const char* kindName(int kind);

private:
  std::vector<CameraFormat> entries_;
  std::function<void(void*)> free_;
};

// The format dialog's rules: the names present, each once in list order;
// the sizes of a name in list order, written as width "*" height; the size
// chosen for a name: the remembered one, else (remembering 320 x 240 when it
// was another) 320 x 240, else the first. Gives the index into sizesOf, -1
// for a name without sizes.
std::vector<AnsiString> formatNames(const mysxtgsclass& list);
std::vector<int> sizesOf(const mysxtgsclass& list, const AnsiString& name);
AnsiString sizeText(int width, int height);
int chooseSize(const mysxtgsclass& list, const AnsiString& name, int& rememberedWidth, int& rememberedHeight);

// The format the device took: its bitmap header's size, depth and compression.
struct CameraStreamFormat {
  int width = 0, height = 0;
  int bitCount = 0;
  uint32_t compression = 0;  // 0 RGB, else a four-character code
};

constexpr uint32_t cameraFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

class CameraDevice {
public:
  virtual ~CameraDevice() = default;
  // The first video input device (the others let go): 1 with its name; -1
  // none; -10 no device enumerator, -11 no category enumerator, -12 a device
  // not bound, -13 no property bag, -14 no name.
  virtual int openDevice(AnsiString& name) = 0;
  // Its formats: 1; -15 no graph builder, -16 no stream configuration, -17
  // capabilities not of the known size, -18 one unreadable.
  virtual int readFormats(mysxtgsclass& list) = 0;
  virtual std::function<void(void*)> formatFreer() = 0;
  // Sets the entry's format at that size and frame time (100 ns): 1 with
  // what the device took, else -20.
  virtual int setFormat(const CameraFormat& entry, int width, int height, int64_t frameTime,
                        CameraStreamFormat& chosen) = 0;
  virtual void closeDevice() = 0;
  virtual bool hasDevice() const = 0;
  // The device still offers a stream configuration (it may have been
  // unplugged since it was configured).
  virtual bool stillConfigurable() = 0;
  // The graph: device -> grabber (frames to `frame`, on the streaming
  // thread) -> null renderer; 1, or -100 to -113 (the partial graph let go).
  virtual int buildGraph(std::function<void(const uint8_t*, std::size_t)> frame) = 0;
  virtual int runGraph() = 0;   // 1, or -114 (the graph let go)
  virtual void stopGraph() = 0;  // stops and lets go of the graph
  virtual bool showProperties() = 0;  // the device's own pages, modal
};

// The format dialog: shows the device's name and formats; true with the
// chosen format name and size (the dialog remembers the last choice).
class CameraChooser {
public:
  virtual ~CameraChooser() = default;
  virtual bool choose(const AnsiString& deviceName, const mysxtgsclass& list, AnsiString& format, int& width,
                      int& height) = 0;
};

// The message of a failed camera start (its result code below 0).
AnsiString cameraStartMessage(int code);
// The message of a failed configure from the "设置" button, or "" (1, 0 and
// -10 say nothing).
AnsiString cameraSetupMessage(int code);

class myshexiangtouclass {
public:
  // lock: the queue's lock (none: a mutex); message: what the class itself
  // says ("设置过程出错,错误编号:" and its code).
  myshexiangtouclass(std::unique_ptr<CameraDevice> device, CameraChooser* chooser,
                     CameraFrameQueue::Lock* lock = nullptr,
                     std::function<void(const AnsiString&)> message = nullptr);
  ~myshexiangtouclass();
  myshexiangtouclass(const myshexiangtouclass&) = delete;
  myshexiangtouclass& operator=(const myshexiangtouclass&) = delete;

  // 1 configured, 0 cancelled, -1 no camera, -10 to -20 failures.
  int configure();
  // mode 1 recording, 2 preview: 1 running; 0 or -1 from configure; -91 a
  // format of another depth or compression; -100 to -114 graph failures.
  int startGraph(int msPerFrame, int mode);
  int stop();  // 1 stopped, 0 when it was not running
  // The oldest queued frame into the bitmap; false when none waits or it
  // gave nothing.
  bool takeFrame(TBitmap* into);
  bool showProperties();
  int mode() const { return mode_.load(); }
  CameraDevice& device() { return *device_; }
  CameraFrameQueue& queue() { return queue_; }

  // Told on the streaming thread once for each frame waiting after a new one
  // arrived, with the mode: the main form's camera-frame notifier.
  std::function<void(int mode)> notify;

  int framesPerSecond = 10;
  CameraStreamFormat chosenFormat;
  CameraFrameKind frameKind = CameraFrameKind::Rgb;
  int frameWidth = 0, frameHeight = 0;
  bool configured = false;
  int width = 640, height = 480;
  int bitsPerPixel = 0;
  std::atomic<bool> running{false};
  AnsiString deviceName;

private:
  void onFrame(const uint8_t* data, std::size_t size);
  std::unique_ptr<CameraDevice> device_;
  CameraChooser* chooser_;
  CameraFrameQueue queue_;
  std::function<void(const AnsiString&)> message_;
  std::atomic<int> mode_{0};
  std::vector<uint8_t> taken_;
};
