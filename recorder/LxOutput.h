// The .lx output of a recording: the header with frameCount 0 at the start;
// per picture one frame-index line (the record's file offset) and the
// FrameRecord (cursor block, whole-picture FrameImage of codec type 3), and
// one more index line with the same offset per further frame in time; at the
// finish the cursor of every clicked frame moved onto the click, the real
// frameCount, then the mouselist, the mainframelist and the LxTrailer. The
// trailer is written last, so a file cut off anywhere before it reads as an
// unfinished recording.
//
// The finish can always be written, a full disk or not: behind the last
// whole frame the file holds back, as zero bytes already on the disk, at
// least the room the lists and the trailer will take (about 7.5 bytes a
// frame, the clicks noted so far, 48 more). A picture is kept only once the
// room for its index line is held too; when that room cannot be had, the
// picture is dropped and the output stops taking pictures. The finish
// writes its tail over that room and cuts the file behind the trailer.
// Portable (the framework's streams).
#pragma once

#include <memory>
#include <vector>

#include "Host.h"
#include "RecordingOutput.h"

class FrameImageEncoder;

class LxOutput : public RecordingOutput {
public:
  // host receives the frame encoder's message when a picture is given only
  // as a bitmap and cannot be encoded; nullptr says nothing.
  // open: how the file is created (a file stream by default).
  explicit LxOutput(const AnsiString& path, FormatsHost* host = nullptr, TStreamOpener open = nullptr);
  ~LxOutput() override;

  OutputKind kind() const override { return OutputKind::Lx; }
  const AnsiString& path() const override { return path_; }
  bool open(const LxHeader& header) override;
  bool writePicture(const RecordedPicture& picture, int framesInTime) override;
  void takeClicks(const TStringList& clicks) override;
  void noteClicks(const TStringList& clicks) override;
  bool finish(bool finishNow) override;
  bool outOfSpace() const override { return outOfSpace_; }
  AnsiString failureText() const override;
  void abandon() override;
  int framesInTime() const override { return index_.Count(); }
  int64_t bytesWritten() const override { return end_; }
  // All of output and sound counts against the limit; the finish writes
  // only the short lists (nothing to weigh), and an .lx file never splits.
  OutputSpace space(int64_t outputMiB, int64_t soundMiB) const override { return {outputMiB + soundMiB, 0}; }
  bool splitsAtSizeLimit() const override { return false; }

  // The frame index written so far (one decimal offset per frame in time).
  const TStringList& frameIndex() const { return index_; }
  // The file being written, from open to finish or abandon; none otherwise.
  TStream* stream() const { return file_.get(); }
  // The bytes the file holds on the disk: the frames and the room held back.
  int64_t bytesHeld() const { return held_; }

  // How much room is held beyond what the finish needs at the moment, so
  // that the file grows in steps rather than at every frame.
  static constexpr int64_t kHoldAhead = 64 * 1024;

private:
  int64_t tailBytes(int64_t indexBytes, int64_t clickBytes) const;
  bool hold(int64_t fileSize);

  AnsiString path_;
  FormatsHost* host_;
  TStreamOpener open_;
  std::unique_ptr<TStream> file_;
  // Pictures given as bitmaps, one after another: bands that did not change
  // since the last picture keep their deflate bytes.
  std::unique_ptr<FrameImageEncoder> encoder_;
  TStringList index_;
  TStringList clicks_;
  int64_t end_ = 0;
  int64_t held_ = 0;         // bytes on the disk; never less than end_ + the tail
  int64_t indexBytes_ = 0;   // the index's text so far
  int64_t notedClickBytes_ = 0;  // the text of clicks_
  int heldClicks_ = 0;       // how many click lines the room held covers
  bool failed_ = false;
  bool outOfSpace_ = false;
};

// Overwrites the cursor position of the frame record that line `frame` of
// the index points at. False (nothing written) when the frame is outside the
// index, its line is not an offset inside the stream, or its record has no
// cursor block.
bool patchLxFrameCursor(TStream& stream, const TStringList& index, int frame, int x, int y);
