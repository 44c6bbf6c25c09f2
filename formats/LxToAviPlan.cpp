// The arithmetic of an AVI made from an .lx recording (see LxToAviPlan.h).
#include "LxToAviPlan.h"

#include "ByteReader.h"
#include "LxFile.h"
#include "SysUtils.h"
#include "WavHelpers.h"

// An expansion of 1 or below counts as 1. For 3 frames at expansion 4: 1 + 2 x 4 = 9 samples.
int64_t lxAviSampleCount(int frameCount, int expansion) {
  if (frameCount < 1) return 0;
  return 1 + int64_t(frameCount - 1) * (expansion > 1 ? expansion : 1);
}

// At 10 frames a second and expansion 4 the rate is 40, so each recorded frame still lasts a tenth
// of a second.
int lxAviStreamRate(int framesPerSecond, int expansion) {
  return framesPerSecond * (expansion > 1 ? expansion : 1);
}

int64_t lxAviFrameSample(int frame, int expansion) {
  return int64_t(frame) * (expansion > 1 ? expansion : 1);
}

int lxAviHoldCount(const TStringList& mouseList, int frame, int expansion) {
  for (int line = 0; line < mouseList.Count(); line += 8) {
    // Frames count from 0, so the -1 of a damaged line matches none.
    if (frame >= 0 && StrToIntDef(Trim(mouseList[line]), -1) == frame) return expansion / 2;
  }
  return 0;
}

LxCursorAt lxAviInBetweenCursor(const LxCursorAt& from, const LxCursorAt& to, int i, int expansion,
                                int hold) {
  LxCursorAt at;
  if (!from.shown || (from.x == kNoCursorPos && from.y == kNoCursorPos)) return at;
  at.shown = true;
  at.x = from.x;
  at.y = from.y;
  const bool toShown = to.shown && !(to.x == kNoCursorPos && to.y == kNoCursorPos);
  // With from.x = 0, to.x = 100, expansion 4 and hold 2, samples 1 and 2 stay at 0 and sample 3
  // moves to 75.
  if (!toShown || i <= hold || expansion < 2) return at;
  // 64-bit products: positions come from the file and may be anything.
  at.x = int(from.x + (int64_t(to.x) - from.x) * i / expansion);
  at.y = int(from.y + (int64_t(to.y) - from.y) * i / expansion);
  return at;
}

bool planAviSoundCopy(int64_t lengthSamples, int32_t sampleSize, AviSoundCopyPlan& plan) {
  plan = AviSoundCopyPlan();
  if (sampleSize <= 0 || sampleSize > kAviSoundBlockBytes || lengthSamples < 0) return false;
  plan.length = lengthSamples;
  plan.sampleSize = sampleSize;
  // A sample size of 4 gives 25000 samples a block. A length of 60000 then makes 2 full blocks and
  // a rest of 10000.
  plan.samplesPerBlock = kAviSoundBlockBytes / sampleSize;
  plan.fullBlocks = lengthSamples / plan.samplesPerBlock;
  const int64_t last = plan.fullBlocks - 1;
  // The progress maximum is clamped into 1 .. INT32_MAX, so 2 full blocks give 1.
  plan.progressMaximum = last < 1 ? 1 : last > INT32_MAX ? INT32_MAX : int(last);
  return true;
}

AviSoundBlock AviSoundCopyPlan::block(int64_t b) const {
  AviSoundBlock r;
  r.firstSample = b * samplesPerBlock;
  r.samples = samplesPerBlock;
  r.bytes = samplesPerBlock * sampleSize;
  return r;
}

AviSoundBlock AviSoundCopyPlan::rest() const {
  AviSoundBlock r;
  r.firstSample = fullBlocks * samplesPerBlock;
  // The rest is fewer than samplesPerBlock samples, so it fits in 32 bits.
  r.samples = int32_t(length - r.firstSample);
  r.bytes = r.samples * sampleSize;
  return r;
}

bool lxAviSoundFileUsable(ByteSource& wav) {
  RiffWave w;
  uint8_t align[2];
  if (!walkRiffWave(wav, w) || !w.hasFormat || w.channels <= 0 || w.rate <= 0 ||
      !wav.readAt(w.formatOffset + 12, align, 2))
    return false;
  return getU16(align) > 0;
}

AnsiString lxAviFramesLabel(int frameCount) {
  return AnsiString("共") + IntToStr(frameCount) + "帧";
}

AnsiString lxAviFrameLabel(int frameCount, int frame) {
  // Frames count from 0, so frame n is shown as n + 1.
  return lxAviFramesLabel(frameCount) + ",正在处理第" + IntToStr(frame + 1) + "帧";
}
