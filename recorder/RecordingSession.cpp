// A recording from start to stop: the tick, clicks, pause, continue, stop.
#include "RecordingSession.h"

#include <exception>

#include "CameraFrames.h"
#include "SoundFitting.h"
#include "SoundSync.h"
#include "StopReport.h"
#include "SysUtils.h"

RecordingSession::RecordingSession(const LxHeader& header, std::unique_ptr<RecordingOutput> output,
                                   RecorderPlatform& platform, const SessionOptions& options,
                                   RecordingStateMachine& state, TickPacer& pacer, int64_t& tickCounter)
    : header_(header),
      output_(std::move(output)),
      platform_(platform),
      options_(options),
      state_(state),
      pacer_(pacer),
      tickCounter_(tickCounter) {
  if (header_.msPerFrame < 1) header_.msPerFrame = 1;
}

bool RecordingSession::start() {
  if (!output_ || state_.hasRecording()) return false;
  header_.frameCount = 0;
  if (!state_.start()) return false;
  if (!output_->open(header_)) {
    state_.abandonStart();
    return false;
  }
  pacer_.start(header_.msPerFrame);
  return true;
}

void RecordingSession::onTick() {
  if (!pacer_.beginTick()) return;
  tickBody(true);
  pacer_.endTick();
}

void RecordingSession::singleFrame() {
  if (state_.state() != RecorderState::Paused || !pacer_.beginSingleFrame()) return;
  tickBody(false);
  pacer_.endTick();
}

void RecordingSession::tickBody(bool periodic) {
  const RecorderState s = state_.state();
  // Once the session has asked to be stopped nothing more is written: the
  // stop command may still be in the queue behind this tick.
  if ((s != RecorderState::Recording && s != RecorderState::Paused) || autoStopPending_) return;
  if (options_.camera && !platform_.cameraRunning()) return;
  try {
    const int ms = header_.msPerFrame;
    if (periodic && pacer_.capturing()) {
      ++tickCounter_;
      if (options_.hasSound) {
        if (mixerCheckDue(tickCounter_, ms)) platform_.keepMixerSettings();
        if (inputLevelDue(tickCounter_, ms)) platform_.readInputLevel();
        if (soundRunning_ && soundSyncDue(tickCounter_, ms) && options_.camera) {
          // The camera's pictures are due by the sound's clock from here on.
          if (cameraClockStarted_) cameraStart_ = platform_.nowMs() - platform_.soundMs();
        } else if (soundRunning_ && soundSyncDue(tickCounter_, ms)) {
          pacer_.setTicksToDrop(0);
          const SyncDecision d = decideSoundSync(platform_.soundMs(), framesInTime(), ms);
          if (d.skipPicture) {
            pacer_.discardOwed();
            pacer_.setTicksToDrop(d.ticksToDrop);
            return;
          }
          // The sound says what this tick's picture stands for: the periods
          // the timer owes to it are part of the same time, and added to the
          // sync's frames a stall ending on a sync tick would count twice.
          pacer_.setOwed(d.extraFrames);
        }
      }
    }

    if (framesInTime() == 0 && options_.hasSound && !soundStarted_) {
      if (!platform_.startSound(options_.soundPath)) {
        options_.hasSound = false;
        autoStop(StopReason::Rule,
                 "开始录音失败,如果此电脑上没有声卡或声卡有故障,请不要选中“同时录制声音”选项");
        return;
      }
      soundStarted_ = soundRunning_ = true;
      pacer_.discardOwed();  // the time spent starting the server owes no frames
    }

    // The drawing board is up and untouched: the screen is the board's
    // snapshot of it, and an output that can repeats its last picture, with
    // the cursor where it stood, rather than capture and compare the screen.
    if (framesInTime() > 0 && output_->repeatsPictures() && platform_.boardUntouched()) {
      if (!output_->writeRepeats(pacer_.takeFrames(), lastCursor_)) writeFailed();
      return;
    }

    RecordedPicture picture;
    switch (platform_.capture(picture)) {
      case RecorderPlatform::Capture::TargetGone:
        autoStop(StopReason::Rule, "目标窗体已经被关闭,现停止录制");
        return;
      case RecorderPlatform::Capture::StillBlank:
        autoStop(StopReason::Rule, AnsiString());
        return;
      case RecorderPlatform::Capture::Nothing:
        // No camera frame waits: nothing is owed for this tick either.
        if (options_.camera) {
          pacer_.discardOwed();
          return;
        }
        // A window too narrow to record: the sound goes on growing, and the
        // tick still counts towards the size and disk rule.
        checkSizeAndDisk();
        return;
      case RecorderPlatform::Capture::Picture:
        break;
    }
    const int framesBefore = framesInTime();
    int frames = pacer_.takeFrames();
    if (options_.camera) {
      const int64_t now = platform_.nowMs();
      if (!cameraClockStarted_) {
        cameraClockStarted_ = true;
        cameraStart_ = now;
      }
      const CameraDue due = cameraDue(now, cameraStart_, ms, framesBefore);
      if (due.skip) {
        checkSizeAndDisk();
        return;
      }
      frames = due.frames;
      if (frames > 1) pacer_.countDropped(frames - 1);
    }
    // The output holds back room for the clicks' list as it grows.
    if (clicks_.Count() != clicksNoted_) {
      output_->noteClicks(clicks_);
      clicksNoted_ = clicks_.Count();
    }
    if (!output_->writePicture(picture, frames)) {
      writeFailed();
      return;
    }
    lastCursor_.present = picture.cursor.present;
    lastCursor_.x = picture.cursor.x;
    lastCursor_.y = picture.cursor.y;
    platform_.pictureWritten(picture, framesBefore);

    if (!frameCheckDone_ && framesInTime() >= kFrameCheckFrames) {
      if (options_.stopWhenTooFast && pacer_.droppedTicks() > kFrameCheckMaxDropped) {
        autoStop(StopReason::Rule, "帧数设置太大,已停止录制," + IntToStr(pacer_.droppedTicks()));
        return;
      }
      frameCheckDone_ = true;
    }

    checkSizeAndDisk();
  } catch (const EDiskFull&) {
    diskFull_ = true;
    autoStop(StopReason::Rule, AnsiString());
  } catch (const Exception&) {
    autoStop(StopReason::Rule, kRecordingErrorText);
  } catch (const std::exception&) {
    autoStop(StopReason::Rule, kRecordingErrorText);
  }
}

void RecordingSession::writeFailed() {
  // A full disk is told with what became of the file, after the finish.
  diskFull_ = output_->outOfSpace();
  const AnsiString why = output_->failureText();
  autoStop(StopReason::Rule, diskFull_ ? AnsiString() : why.IsEmpty() ? AnsiString(kRecordingErrorText) : why);
}

// Every tick that comes as far as its picture counts, written or not: the
// rule runs on every 78th of them.
void RecordingSession::checkSizeAndDisk() {
  if (!sizeCheckDue(++sizeCheckCounter_)) return;
  SizeCheckInput in;
  in.output = output_.get();
  in.outputBytes = output_->bytesWritten();
  in.soundBytes = options_.hasSound ? platform_.fileBytes(options_.soundPath) : 0;
  in.freeMiB = platform_.freeDiskMiB();
  const SizeCheckResult r = sizeCheck(in);
  if (r.split && !split()) {
    autoStop(StopReason::Rule, "文件大小接近2G,自动停止");
    return;
  }
  if (r.stop) autoStop(StopReason::Rule, r.message);
}

void RecordingSession::onClick(int screenX, int screenY, int kind, int hotSpotX, int hotSpotY) {
  if (state_.state() != RecorderState::Recording || !pacer_.capturing()) return;
  if (kind < 1 || kind > 3) return;
  screenToPicture(options_.origin, screenX, screenY);
  appendClickEvent(clicks_, {framesInTime(), screenX, screenY, kind, hotSpotX, hotSpotY});
}

bool RecordingSession::pause() {
  if (!state_.pause()) return false;
  pacer_.pause();
  if (soundRunning_) {
    platform_.stopSound();
    soundRunning_ = false;
    fitSound();
  }
  return true;
}

bool RecordingSession::resume() {
  if (state_.state() != RecorderState::Paused) return false;
  if (options_.hasSound && soundStarted_) {
    fitSound();  // the single frames taken while paused have no sound yet
    soundRunning_ = platform_.startSound(options_.soundPath);
  }
  state_.resume();
  pacer_.resume();
  // The camera's clock goes on where the pictures stopped.
  if (options_.camera && cameraClockStarted_)
    cameraStart_ = platform_.nowMs() - int64_t(framesInTime()) * header_.msPerFrame;
  return true;
}

void RecordingSession::autoStop(StopReason reason, const AnsiString& message) {
  if (autoStopPending_) return;
  autoStopPending_ = true;
  autoReason_ = reason;
  stopMessage_ = message;
  platform_.postStopCommand();
}

bool RecordingSession::requestStop(StopReason reason) {
  if (autoStopPending_) reason = autoReason_;
  if (!state_.requestStop(reason, framesInTime(), header_.msPerFrame)) return false;
  pacer_.stop();
  finishGuarded(options_.finishNow, options_.clickSoundProgress);
  state_.finishStop();
  return true;
}

void RecordingSession::endSession() {
  if (!state_.requestStop(StopReason::EndSession, framesInTime(), header_.msPerFrame)) return;
  pacer_.stop();
  // The fit uses this recording's own header, whatever output it writes.
  finishGuarded(false);
  state_.finishStop();
}

void RecordingSession::finishGuarded(bool finishNow, FormatsHost* clickProgress) {
  try {
    finish(finishNow, clickProgress);
  } catch (const Exception&) {
    finishedCleanly_ = false;
  } catch (const std::exception&) {
    finishedCleanly_ = false;
  }
}

void RecordingSession::fitSound() {
  int64_t missing = 0;
  fitWaveLength(options_.soundPath, int64_t(framesInTime()) * header_.msPerFrame, &missing);
  soundMissingMs_ += missing;
}

void RecordingSession::finish(bool finishNow, FormatsHost* clickProgress) {
  if (soundRunning_) {
    platform_.stopSound();
    soundRunning_ = false;
  }
  if (options_.hasSound && soundStarted_) {
    fitSound();
    if (options_.addClickSounds) {
      SilentHost silent;
      addClickSounds(options_.soundPath, options_.clickSoundFolder, clicks_, options_.framesPerSecond,
                     clickProgress ? *clickProgress : silent);
    }
    output_->takeSound(options_.soundPath);
  }
  output_->takeClicks(clicks_);
  finishedCleanly_ = output_->finish(finishNow);
  if (output_->outOfSpace()) diskFull_ = true;
  if (finishedCleanly_ && output_->kind() != OutputKind::Lx && output_->listedAtStop())
    finishedFiles_.Add(output_->path());
}

bool RecordingSession::split() {
  std::unique_ptr<RecordingOutput> next = platform_.nextOutput();
  if (!next) return false;
  finish(false);
  // The finished file has its sound and clicks: the session lets go of them
  // before the next file opens, so that a stop after a failed open neither
  // fits that sound to the new file's length nor mixes the clicks again.
  output_ = std::move(next);
  clicks_.Clear();
  clicksNoted_ = 0;
  options_.soundPath = platform_.soundPathFor(*output_);
  soundStarted_ = false;  // the next tick starts the sound of the new file
  header_.frameCount = 0;
  if (!output_->open(header_)) return false;
  cameraClockStarted_ = false;
  frameCheckDone_ = false;
  sizeCheckCounter_ = 0;
  pacer_.resetCounters();
  return true;
}
