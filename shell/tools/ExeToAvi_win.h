// The Windows side of "EXE转成AVI" (TEXE2AVIForm): the AVI output of the
// job (convert/ExeTools) through AVIFile, with the codec chosen in the
// platform's dialog after the once-only codec tip, and the custom caption
// drawn with GDI as the recorder draws it. Windows only.
#pragma once

#include "ExeTools.h"
#include "FrameCaptions.h"
#include "SettingsFile.h"

// The tip before the codec dialog (TAutotsForm): which codec to keep or
// take, and where to fetch one.
AnsiString exeAviCodecTip();

// An AVI file written through AVIFile: the video stream through the codec
// the user picks (starting from the kept options, every 100th frame a key
// frame; a compressor that will not make that stream or take its pictures
// is named in the message with the reason), the sound of a WAV in a second
// stream.
class AviFileOutput : public ExeAviOutput {
public:
  AviFileOutput(const AviCompressValues& kept, void* ownerWindow, FormatsHost& host);
  ~AviFileOutput() override;
  Start begin(const AnsiString& path, const AviDib& first, const ExeAviRate& rate, int width, int height,
              const AnsiString& wavPath) override;
  bool write(const AviDib& sample) override;
  ExeJobResult copySound() override;
  bool finish() override;
  void abandon() override;

private:
  struct Impl;
  Impl* impl_;
};

// The caption drawn with the recorder's GDI text.
class GdiCaptionPainter : public ExeAviPainter {
public:
  void prepare(const CustomCaption& caption) override { info_ = customInfoOfExe(caption); }
  void caption(TBitmap& picture) override;

private:
  CustomInfo info_;
};
