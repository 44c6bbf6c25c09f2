// The noise-removal engine: finds the quiet stretches of a PCM WAV (the
// background noise between spoken passages), writes a working copy with
// those stretches turned into exact silence and a short synthetic ramp at
// each boundary so that the gate does not click, and lets the user correct
// the stretches by hand: mark a selection as noise, move an edge, delete a
// stretch, each change applied to the working copy at once.
//
// The source is only read. The working copy is held in memory whole (the
// view draws from it) and every change is written through to its file, so
// that at any moment the file is what the user sees; the editor form
// (TQuzaoyinForm) replaces the source with it on "确定(&Y)".
//
// Positions are byte offsets into the sample data (file offset - 44); B is
// the size of one sample in bytes. A stereo file is handled as mono bytes.
// What it must never do: read or write outside the file (every position a
// hand edit or a file gives is clamped), let a ramp wrap past the sample
// range, or touch a neighbouring stretch or its ramps while undoing one.
// Portable: the files are reached through NoiseFiles, progress through
// NoiseProgress.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes.h"
#include "System.h"

// One quiet stretch: [start, end) of the data, and the baseline when it was
// made (the view draws the stretch around that level).
struct NoiseInterval {
  int32_t start = 0;
  int32_t end = 0;
  int32_t level = 0;
};

// The files the engine reads and writes: the framework's files in the
// program, memory in the fuzz target.
class NoiseFiles {
public:
  virtual ~NoiseFiles() = default;
  // The file opened in a TFileStream mode; null when it cannot be opened.
  virtual std::unique_ptr<TStream> open(const AnsiString& path, uint16_t mode) = 0;
  virtual bool remove(const AnsiString& path) = 0;
};
NoiseFiles& systemNoiseFiles();

// The progress window of a detection (its cancel button hidden: a detection
// runs to its end). Unset parts do nothing.
class NoiseProgress {
public:
  virtual ~NoiseProgress() = default;
  virtual void begin(const AnsiString& label, int maximum) {}
  virtual void relabel(const AnsiString& label, int maximum) {}
  virtual void position(int value) {}
  virtual void end() {}
};

namespace NoiseText {
extern const char* const kComputing;   // "正在进行去噪音计算"
extern const char* const kRemoving;    // "正在进行去噪音"
extern const char* const kStereo;      // "Error": a stereo file, cleaned as mono bytes
extern const char* const kUnreadable;  // the file cannot be cleaned at all
}  // namespace NoiseText

// The ramp at the anchor sample a (a file position, 250 samples after a
// stretch boundary) of a whole WAV file image of fileSize bytes: the 500
// samples from the first minimum of the 50 samples that start 550 samples
// before a rise in a straight line with a small ripple towards the sample
// at a, then that sample's value up to a. 1 written; 0 when a lies within
// 2044 bytes of the start or 2000 of the end, or the sound there already
// lies within 2 (8-bit) or 10 (16-bit) of the window's minimum. Ramp
// samples are clamped to the sample range. bits is 8 or 16.
int writeBoundaryRamp(uint8_t* file, int64_t fileSize, int64_t a, int bits);
// The same on a stream holding the whole file.
int writeBoundaryRamp(TStream& work, int64_t a, int bits);

class NoiseEditor {
public:
  static constexpr int kHeaderSize = 44;
  // Hand edits keep a stretch this many samples long and this far from its
  // neighbours.
  static constexpr int kSpacingSamples = 600;
  static constexpr int kRampAfterSamples = 250;   // the anchor after a boundary
  static constexpr int kRampBeforeSamples = 300;  // how far a ramp reaches before it

  // Opens the source (read-only, shared), reads its header and baseline
  // and deletes an old working copy at workPath.
  NoiseEditor(const AnsiString& sourcePath, const AnsiString& workPath, NoiseFiles& files = systemNoiseFiles());
  ~NoiseEditor();
  NoiseEditor(const NoiseEditor&) = delete;
  NoiseEditor& operator=(const NoiseEditor&) = delete;

  // False when the source cannot be cleaned: it cannot be opened, has no
  // sample data, is not 8- or 16-bit, has no rate, or is too large for the
  // stretches' 32-bit positions. Nothing else then does anything.
  bool usable() const { return usable_; }
  bool stereo() const { return channels == 2; }

  const AnsiString sourcePath, workPath;
  int32_t byteRate = 0, sampleRate = 0;
  int channels = 0, bitsPerSample = 0;
  int64_t dataLength = 0;  // file size - 44
  int baseline = 0;        // mean sample value of the start
  // Detection parameters: amplitude limit as a fraction of full scale, the
  // shortest stretch taken as noise, the shortest sound that keeps two
  // stretches apart.
  float threshold = 0.012f;
  float noiseMinSeconds = 0.5f;
  float voiceMinSeconds = 0.1f;
  // The user's selection; -1, -1 when there is none.
  int32_t selStart = -1, selEnd = -1;

  int bytesPerSample() const { return bitsPerSample / 8; }
  const std::vector<NoiseInterval>& intervals() const { return intervals_; }
  // The working copy, whole file (header included); empty before the first
  // detection.
  const std::vector<uint8_t>& work() const { return work_; }
  // The sample at a data position of the working copy (signed for 16-bit
  // sound, 0..255 for 8-bit); the silence value outside it.
  int workSample(int64_t position) const;

  // Rebuilds the stretches and the working copy from the source. 1 done; 0
  // when the parameters are refused (threshold outside (0, 1], a negative
  // noise minimum) or the file cannot be read or written: nothing changes
  // then and the progress window is not left up.
  int detectNoiseIntervals(NoiseProgress& progress);

  // Inserts a stretch in start order; false when it would overlap one
  // already there (one of its edges within [start, end], or it lies inside
  // another) or is empty.
  bool addNoiseInterval(int32_t start, int32_t end, int32_t level);
  // No stretch's start or end lies within [a, b].
  bool selectionIsFree(int64_t a, int64_t b) const;

  enum class Edit { Done, Refused, FileError };
  // The selection made a stretch: refused unless it is at least 600 samples
  // long and 600 from its neighbours; then silence and its two ramps.
  Edit markNoise();
  // While a drag moves an edge: the edge follows position, kept 600 samples
  // from the other edge and the neighbour and inside the data. The working
  // copy is not touched until applyIntervalEdge.
  void dragIntervalEdge(int index, bool startEdge, int64_t position);
  // After the drag: the spacing rule again, a start below 250 samples
  // becomes 0 and an end within 250 of the data's end becomes its end; the
  // working copy follows the edge from where it was (origin) and gets a new
  // ramp.
  Edit applyIntervalEdge(int index, bool startEdge, int32_t origin);
  // The source copied back over the stretch and its ramps, never into a
  // neighbour's ramps; the stretch leaves the list.
  Edit removeNoiseIntervalAt(int index);

  // Closes the source; the working copy's file stays for the form.
  void destroy();

private:
  int64_t samples(int64_t n) const { return n * bytesPerSample(); }
  int silenceByte() const { return bitsPerSample == 8 ? 128 : 0; }
  bool readSource(int64_t from, int64_t to, uint8_t* out);
  // Changes of one edit: what of the working copy changed, written through.
  void touch(int64_t from, int64_t to);
  bool silence(int64_t from, int64_t to);
  bool restore(int64_t from, int64_t to);
  void ramp(int64_t dataPosition);
  Edit flush();
  // [from, to) clipped so that it stays off the stretches before and after
  // index and their ramps.
  void clipToNeighbours(int index, int64_t& from, int64_t& to) const;
  // Where the edge of stretch index may lie under the spacing rule; false
  // when nowhere.
  bool edgeRange(int index, bool startEdge, int64_t& lo, int64_t& hi) const;
  void mergeNoiseIntervals(int64_t voiceMinBytes, int64_t noiseMinBytes);

  NoiseFiles& files_;
  std::unique_ptr<TStream> source_;
  bool usable_ = false;
  std::vector<NoiseInterval> intervals_;
  std::vector<uint8_t> work_;
  int64_t dirtyFrom_ = -1, dirtyTo_ = -1;  // file positions
  bool editFailed_ = false;
};
