// The one interface every output of a recording implements: the .lx file and
// the direct EXE, AVI and WMV files. The
// record tick and the stop hand each captured picture to whichever output the
// recording opened and ask it for what they need of every output: its
// failures, its report after the finish, and how it weighs in the size and
// disk rule (what counts against the size limit, what its finish still
// writes, whether it goes on in a next file). They never ask which output it
// is; a new output is a new unit, not new branches in its callers.
//
// A picture comes as a bitmap (the GDI capture) or as rectangles of pixels
// from a source that reports what changed (the mirror display driver); the
// output encodes what it is handed and never asks where it came from.
//
// Call order: open, then writePicture once per captured picture, then
// takeClicks and takeSound, then finish (or abandon at any point). After
// finish or abandon the output takes nothing more. Nothing here shows a
// message: a false result is for the caller to report. Portable.
#pragma once

#include <cstdint>
#include <vector>

#include "ChangedRegions.h"
#include "Classes.h"
#include "Graphics.h"
#include "LxFile.h"
#include "System.h"

// The kinds of output, for what the stop tells the user about each.
enum class OutputKind { Lx, DirectAvi, DirectExe, DirectWmv };

// The cursor as it stands on the picture: the icon's top-left corner in
// picture coordinates (not screen coordinates) and the icon file image.
struct CursorBlock {
  bool present = false;  // false: the frame carries no cursor block
  int32_t x = kNoCursorPos;
  int32_t y = kNoCursorPos;
  std::vector<uint8_t> icon;  // empty: no shape (the position is then kNoCursorPos)
};

// One rectangle of a picture with its pixels: 16-bit RGB565, rows bottom-up,
// each padded to 4 bytes.
struct PictureRegion {
  ChangedRect rect{0, 0, 0, 0};  // right and bottom exclusive
  std::vector<uint8_t> pixels;
};

// One captured picture. Outputs that store whole pictures take the encoded
// FrameImage (int32 length included) when the caller has one; outputs that
// encode themselves (changed regions, AVI compression) read the bitmap. A
// source that reports changed rectangles hands those instead of a bitmap:
// the whole picture as one region, or the regions changed since the picture
// before (none: nothing changed).
struct RecordedPicture {
  enum class Pixels { Bitmap, WholeRegion, ChangedRegions };
  Pixels pixels = Pixels::Bitmap;
  const TBitmap* bitmap = nullptr;
  std::vector<uint8_t> image;
  std::vector<PictureRegion> regions;
  CursorBlock cursor;
};

// How an output weighs in the size and disk rule (StopRules.h), from its
// file's size and its sound side file's, both in whole MiB.
struct OutputSpace {
  int64_t towardsLimit = 0;  // what counts against the size limit
  int64_t toFinish = 0;      // what its finish still writes to the disk
};

class RecordingOutput {
public:
  virtual ~RecordingOutput() = default;
  virtual OutputKind kind() const = 0;
  virtual const AnsiString& path() const = 0;

  // Creates the file and writes what comes before the pictures; frameCount of
  // the header is ignored (the finish writes the real count). False when the
  // file cannot be created; nothing is left behind then.
  virtual bool open(const LxHeader& header) = 0;
  // Appends the picture standing for framesInTime frames in time (1, plus one
  // for each tick that fell while the previous one was busy). False when the
  // write failed; the output is then unusable except for finish or abandon.
  virtual bool writePicture(const RecordedPicture& picture, int framesInTime) = 0;
  // Whether the output can repeat its last picture without being handed one
  // (writeRepeats); only asked once a picture is in the output.
  virtual bool repeatsPictures() const { return false; }
  // Appends framesInTime frames in time that repeat the last picture, with
  // the cursor at cursor's position (its icon unchanged). False when the
  // write failed, as for writePicture.
  virtual bool writeRepeats(int framesInTime, const CursorBlock& cursor) { return false; }
  // The recording's click list (eight lines per event, see ClickList.h).
  virtual void takeClicks(const TStringList& clicks) = 0;
  // The clicks so far, handed before a picture whenever the list has grown:
  // an output that holds back room for its finish counts them in.
  virtual void noteClicks(const TStringList& clicks) {}
  // The recorded sound's side file; outputs that pack sound read it at finish.
  virtual void takeSound(const AnsiString& wavPath) {}
  // Completes the file. finishNow false lets outputs that can defer their
  // slow last steps do so; outputs that cannot always finish fully. False
  // when a write failed: the file is then left without its finishing tail,
  // so readers see an unfinished recording, never a finished-looking one.
  virtual bool finish(bool finishNow) = 0;
  // Closes and removes what was written.
  virtual void abandon() = 0;

  // Frames in time written so far (the length of the frame index).
  virtual int framesInTime() const = 0;
  // Bytes the output file holds now, for the size rule.
  virtual int64_t bytesWritten() const = 0;
  // Its weight in the size and disk rule, from its own size and its sound
  // side file's in whole MiB (0 without sound).
  virtual OutputSpace space(int64_t outputMiB, int64_t soundMiB) const = 0;
  // At the size limit: true, the recording goes on in the next numbered
  // file; false, it stops.
  virtual bool splitsAtSizeLimit() const = 0;

  // Whether the file the finish left is one of those the stop names as
  // what the recording went into (RecordingSession::finishedFiles).
  virtual bool listedAtStop() const { return true; }

  // What went wrong at the last false result, for the caller's message;
  // empty when the output has nothing to add.
  virtual AnsiString failureText() const { return AnsiString(); }
  // True when a write of the pictures or of the finish was refused because
  // the disk is full.
  virtual bool outOfSpace() const { return false; }
  // After a finish that left its file unfinished: true when the file lacks
  // even the short tail its later finishing reads, so that selecting it
  // offers a repair into a new file rather than the finishing.
  virtual bool needsRepair() const { return false; }
  // What a finished output has to tell the user besides its success (the
  // AVI's count of repeated frames); empty for nothing.
  virtual AnsiString report() const { return AnsiString(); }
};
