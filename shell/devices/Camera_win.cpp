// The camera through DirectShow (see the header). Each step's failure has
// its own code, which the messages of the camera's callers name.
#include "Camera_win.h"

#include <dshow.h>
#include <objbase.h>
#include <oleauto.h>
#include <olectl.h>
#include <qedit.h>

#include <functional>

#include "SysUtils.h"

// The sample grabber and the null renderer (qedit.dll); the headers name
// their interfaces but not these classes.
extern "C" const CLSID CLSID_SampleGrabber;
// build creates this null renderer to end the graph after the grabber, so captured samples reach
// the callback and are then dropped.
extern "C" const CLSID CLSID_NullRenderer;

namespace {

// The pointer is nulled even when it was already null, so a member may be released more than once
// along any failure path.
template <class T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// This takes void* so formatFreer can hand it out for the media types kept in the format list. A
// null argument does nothing. The format block is freed only when both its size and its pointer
// are set, then the media type itself is freed.
void deleteMediaType(void* p) {
  auto* mt = static_cast<AM_MEDIA_TYPE*>(p);
  if (!mt) return;
  if (mt->cbFormat && mt->pbFormat) CoTaskMemFree(mt->pbFormat);
  if (mt->pUnk) mt->pUnk->Release();
  CoTaskMemFree(mt);
}

// The grabber's callback object: lives inside the camera, so its reference
// counting is a formality.
class GrabberCallback : public ISampleGrabberCB {
public:
  // buildGraph sets this before the grabber is given the callback, and BufferCB calls it with each
  // sample's bytes.
  std::function<void(const uint8_t*, std::size_t)> frame;
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_ISampleGrabberCB || riid == IID_IUnknown) {
      *out = static_cast<ISampleGrabberCB*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // These counts are fixed because the object is a camera member and is never deleted through
  // Release. stopGraph removes it from the grabber before the grabber is released.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // This is never called: build registers the callback with mode 1, which delivers buffers to
  // BufferCB.
  STDMETHODIMP SampleCB(double, IMediaSample*) override { return 0; }
  STDMETHODIMP BufferCB(double, BYTE* buffer, LONG length) override {
    // A null buffer or a length of zero or less is dropped without calling frame.
    if (frame && buffer && length > 0) frame(buffer, static_cast<std::size_t>(length));
    return 0;
  }
};

class DirectShowCamera : public CameraDevice {
public:
  // The graph is stopped first because it holds filter_, which closeDevice releases.
  ~DirectShowCamera() override {
    stopGraph();
    closeDevice();
  }

  // The result is 1 when a camera is taken and its friendly name is written to name, converted
  // from wide text, and -1 when no video input device exists. The codes -10 to -14 name the step
  // that failed.
  int openDevice(AnsiString& name) override {
    closeDevice();
    ICreateDevEnum* devices = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devices))))
      return -10;
    IEnumMoniker* category = nullptr;
    const HRESULT hr = devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &category, 0);
    release(devices);
    if (FAILED(hr)) return -11;
    if (hr != S_OK || !category) return -1;  // S_FALSE: the category has no device
    int result = -1;
    IMoniker* moniker = nullptr;
    while (category->Next(1, &moniker, nullptr) == S_OK) {
      IBaseFilter* filter = nullptr;
      IPropertyBag* bag = nullptr;
      VARIANT text;
      VariantInit(&text);
      if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)))) {
        result = -12;
      } else if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
        result = -13;
      } else if (FAILED(bag->Read(L"FriendlyName", &text, nullptr)) || text.vt != VT_BSTR) {
        result = -14;
      } else if (!filter_) {
        filter_ = filter;
        filter = nullptr;
        name = WideToCp936(text.bstrVal);
        result = 1;
      }
      VariantClear(&text);
      release(bag);
      release(filter);
      release(moniker);
      // The loop stops at the first error code. The results 1 and -1 go on to the next moniker.
      if (result != 1 && result != -1) break;
    }
    release(category);
    // Every result other than 1 leaves no device open.
    if (result != 1) closeDevice();
    return result;
  }

  // This needs openDevice first. It keeps config_ for setFormat and adds one entry per RGB24,
  // YUY2, I420 or MJPG capability, as kinds 0 to 3. Entries inserted before a failure (-18) stay
  // in list.
  int readFormats(mysxtgsclass& list) override {
    if (!filter_) return -1;
    release(config_);
    ICaptureGraphBuilder2* builder = nullptr;
    if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                reinterpret_cast<void**>(&builder))))
      return -15;
    const HRESULT found = builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter_,
                                                 IID_IAMStreamConfig, reinterpret_cast<void**>(&config_));
    release(builder);
    if (FAILED(found) || !config_) return -16;
    int count = 0, size = 0;
    // A size other than the struct's would make GetStreamCaps write a different amount into caps.
    if (FAILED(config_->GetNumberOfCapabilities(&count, &size)) || size != sizeof(VIDEO_STREAM_CONFIG_CAPS))
      return -17;
    for (int i = 0; i < count; ++i) {
      VIDEO_STREAM_CONFIG_CAPS caps;
      AM_MEDIA_TYPE* mt = nullptr;
      if (FAILED(config_->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps))) || !mt) return -18;
      int kind = -1;
      if (mt->majortype == MEDIATYPE_Video && mt->formattype == FORMAT_VideoInfo && mt->pbFormat &&
          mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        if (mt->subtype == MEDIASUBTYPE_RGB24) kind = 0;
        if (mt->subtype == MEDIASUBTYPE_YUY2) kind = 1;
        if (mt->subtype == MEDIASUBTYPE_IYUV || mt->subtype.Data1 == cameraFourCC('I', '4', '2', '0')) kind = 2;
        if (mt->subtype == MEDIASUBTYPE_MJPG) kind = 3;
      }
      if (kind < 0) {
        deleteMediaType(mt);
        continue;
      }
      // The list now owns mt, which must be freed with formatFreer's function.
      list.insert(CameraFormat{caps.MaxCroppingSize.cx, caps.MaxCroppingSize.cy, kind, mt});
    }
    return 1;
  }

  std::function<void(void*)> formatFreer() override { return deleteMediaType; }

  // The entry's stored media type is changed in place, so it keeps the new size and frame time
  // afterwards. The result is -20 without config_ from readFormats.
  int setFormat(const CameraFormat& entry, int width, int height, int64_t frameTime,
                CameraStreamFormat& chosen) override {
    auto* mt = static_cast<AM_MEDIA_TYPE*>(entry.mediaType);
    if (!config_ || !mt || !mt->pbFormat || mt->cbFormat < sizeof(VIDEOINFOHEADER)) return -20;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->AvgTimePerFrame = frameTime;
    if (info->bmiHeader.biCompression == BI_RGB)
      info->bmiHeader.biSizeImage = ((width * info->bmiHeader.biBitCount + 31) / 32 * 4) * height;
    if (FAILED(config_->SetFormat(mt))) return -20;
    // chosen is read back from the header passed to SetFormat, so it holds the requested values.
    chosen.width = info->bmiHeader.biWidth;
    chosen.height = info->bmiHeader.biHeight;
    chosen.bitCount = info->bmiHeader.biBitCount;
    chosen.compression = info->bmiHeader.biCompression;
    return 1;
  }

  void closeDevice() override {
    release(config_);
    release(filter_);
  }
  bool hasDevice() const override { return filter_ != nullptr; }

  // This asks the device for stream configuration again through a temporary builder, without
  // touching config_.
  bool stillConfigurable() override {
    if (!filter_) return false;
    ICaptureGraphBuilder2* builder = nullptr;
    if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                reinterpret_cast<void**>(&builder))))
      return false;
    IAMStreamConfig* config = nullptr;
    const bool ok = SUCCEEDED(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter_,
                                                     IID_IAMStreamConfig, reinterpret_cast<void**>(&config))) &&
                    config;
    release(config);
    release(builder);
    return ok;
  }

  // A failing step's code is returned and the partly built graph is released.
  int buildGraph(std::function<void(const uint8_t*, std::size_t)> frame) override {
    stopGraph();
    if (!filter_) return -102;
    callback_.frame = std::move(frame);
    const int r = build();
    if (r != 1) stopGraph();
    return r;
  }

  // This needs buildGraph to have succeeded. A failed start tears the graph down.
  int runGraph() override {
    if (!control_ || FAILED(control_->Run())) {
      stopGraph();
      return -114;
    }
    return 1;
  }

  // The graph is stopped before the callback is detached and the objects are released. The
  // function may be called again when nothing is built.
  void stopGraph() override {
    if (control_) control_->Stop();
    if (grabber_) grabber_->SetCallback(nullptr, 1);
    release(control_);
    release(grabber_);
    release(grabberFilter_);
    release(nullRenderer_);
    release(builder_);
    release(graph_);
  }

  // This returns true whenever a device is open, even when the filter offers no property pages.
  // The frame has no owner window.
  bool showProperties() override {
    if (!filter_) return false;
    ISpecifyPropertyPages* pages = nullptr;
    if (SUCCEEDED(filter_->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages))) && pages) {
      CAUUID ids = {};
      if (SUCCEEDED(pages->GetPages(&ids))) {
        IUnknown* object = filter_;
        OleCreatePropertyFrame(nullptr, 100, 50, nullptr, 1, &object, ids.cElems, ids.pElems, 0, 0, nullptr);
        CoTaskMemFree(ids.pElems);
      }
      release(pages);
    }
    return true;
  }

private:
  // The capture filter is wired through the grabber into the null renderer. The codes -100 to -113
  // name the step reached. With buffering and one-shot mode off, every sample goes to BufferCB and
  // none is kept.
  int build() {
    auto create = [](REFCLSID clsid, REFIID iid, void** out) {
      return SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out)) && *out;
    };
    if (!create(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph_))) return -100;
    if (FAILED(graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_)))) return -101;
    if (FAILED(graph_->AddFilter(filter_, L"Video Capture"))) return -102;
    if (!create(CLSID_SampleGrabber, IID_IBaseFilter, reinterpret_cast<void**>(&grabberFilter_))) return -103;
    if (FAILED(grabberFilter_->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber_)))) return -104;
    if (FAILED(graph_->AddFilter(grabberFilter_, L"SampleGrab"))) return -105;
    if (!create(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&builder_)))
      return -106;
    if (FAILED(builder_->SetFiltergraph(graph_))) return -107;
    if (!create(CLSID_NullRenderer, IID_IBaseFilter, reinterpret_cast<void**>(&nullRenderer_))) return -108;
    if (FAILED(graph_->AddFilter(nullRenderer_, L"NULL renderer"))) return -109;
    if (FAILED(builder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter_, grabberFilter_,
                                      nullRenderer_)))
      return -110;
    if (FAILED(grabber_->SetBufferSamples(FALSE))) return -111;
    if (FAILED(grabber_->SetOneShot(FALSE))) return -112;
    if (FAILED(grabber_->SetCallback(&callback_, 1))) return -113;
    return 1;
  }

  // filter_ and config_ live from openDevice or readFormats until closeDevice. The remaining
  // pointers live from buildGraph until stopGraph.
  IBaseFilter* filter_ = nullptr;
  IAMStreamConfig* config_ = nullptr;
  IGraphBuilder* graph_ = nullptr;
  IMediaControl* control_ = nullptr;
  IBaseFilter* grabberFilter_ = nullptr;
  ISampleGrabber* grabber_ = nullptr;
  ICaptureGraphBuilder2* builder_ = nullptr;
  IBaseFilter* nullRenderer_ = nullptr;
  GrabberCallback callback_;
};

}  // namespace

std::unique_ptr<CameraDevice> directShowCamera() { return std::unique_ptr<CameraDevice>(new DirectShowCamera); }

// The event is named, auto-reset and initially signalled, so lock takes it and makes later waiters
// block until unlock signals it. The name lets separate processes share it. When creation fails,
// lock and unlock do nothing.
EventQueueLock::EventQueueLock() { event_ = CreateEventW(nullptr, FALSE, TRUE, L"SHEXIANGTOUTONGBUEVENT"); }

EventQueueLock::~EventQueueLock() {
  if (event_) CloseHandle(event_);
}

void EventQueueLock::lock() {
  if (event_) WaitForSingleObject(event_, INFINITE);
}

void EventQueueLock::unlock() {
  if (event_) SetEvent(event_);
}
