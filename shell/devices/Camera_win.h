// The camera target on Windows: the DirectShow side of myshexiangtouclass
// (recorder/CameraCapture.h). The first video input device of the system
// device enumerator, its stream capabilities, SetFormat on its capture pin,
// the graph capture filter -> sample grabber -> null renderer with the
// grabber's buffer callback handing each frame over on DirectShow's
// streaming thread, and the device's own property pages. The frame queue is
// locked by the named auto-reset event "SHEXIANGTOUTONGBUEVENT". Where no
// camera is installed (as under Wine) configure answers -1. Windows only.
#pragma once

#include <windows.h>

#include <memory>

#include "CameraCapture.h"

// The system's cameras through DirectShow.
std::unique_ptr<CameraDevice> directShowCamera();

// The queue's lock: the named event, auto-reset and initially signalled.
class EventQueueLock : public CameraFrameQueue::Lock {
public:
  EventQueueLock();
  ~EventQueueLock() override;
  EventQueueLock(const EventQueueLock&) = delete;
  EventQueueLock& operator=(const EventQueueLock&) = delete;
  void lock() override;
  void unlock() override;

private:
  HANDLE event_ = nullptr;
};
