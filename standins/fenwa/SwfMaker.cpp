/*
 * Writes a Screen Video SWF movie from the hand-over files. makeSwf walks lsflash.tmp twice: the
 * first pass checks every frame and gathers the cursor positions and the distinct cursor shapes,
 * and the second pass encodes each picture. Each picture becomes E movie frames (the job's
 * expansion), and between them go the stream sound blocks, the event sounds, the click marks and
 * the cursor moves. The header's length is written as zero and patched once End is out. runJob
 * opens the inputs, writes to a partial file and renames it onto the target, and runFlashJob turns
 * exceptions into a failure message.
 */
#include "SwfMaker.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "ByteReader.h"
#include "SwfTags.h"
#include "SysUtils.h"

namespace fenwa {

namespace {

bool deflateAll(const uint8_t* p, std::size_t n, std::vector<uint8_t>& out, int level) {
  // out is first sized to compressBound so compress2 cannot run short of room, then trimmed to the
  // bytes it actually wrote.
  uLongf cap = compressBound(uLong(n));
  out.resize(cap);
  if (compress2(out.data(), &cap, p, uLong(n), level) != Z_OK) return false;
  out.resize(cap);
  return true;
}

// One deflater at level 9 for every block of the movie: reset between
// blocks, it writes what a fresh compress2 would, without taking and
// clearing its tables anew for each block.
class BlockDeflater {
public:
  // When init fails, ready_ stays false and every pack falls back to a one-shot compress2.
  BlockDeflater() { ready_ = deflateInit(&z_, 9) == Z_OK; }
  ~BlockDeflater() {
    if (ready_) deflateEnd(&z_);
  }
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  bool pack(const uint8_t* p, std::size_t n, std::vector<uint8_t>& out) {
    if (!ready_ || deflateReset(&z_) != Z_OK) return deflateAll(p, n, out, 9);
    // deflateBound gives room for the whole block, so one Z_FINISH call should end the stream; any
    // other result falls back to deflateAll.
    out.resize(deflateBound(&z_, uLong(n)));
    z_.next_in = const_cast<Bytef*>(p);
    z_.avail_in = uInt(n);
    z_.next_out = out.data();
    z_.avail_out = uInt(out.size());
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) return deflateAll(p, n, out, 9);
    // deflateReset zeroes total_out, so here it counts this block's bytes alone.
    out.resize(z_.total_out);
    return true;
  }

private:
  // Zero-filled, so zalloc, zfree and opaque are null and zlib uses its default allocator.
  z_stream z_ = {};
  bool ready_ = false;
};

// Screen Video packets of one picture size, each against the picture before.
class ScreenVideo {
public:
  ScreenVideo(int32_t w, int32_t h) : w_(w), h_(h) {}

  std::vector<uint8_t> encode(const Picture& pic, bool key) {
    std::vector<uint8_t> out = head(key);
    std::vector<uint8_t> block, packed;
    // Blocks are only compared on inter frames whose previous picture has the same size; on the
    // first call prev_ is empty, so every block is sent.
    const bool compare = !key && prev_.size() == pic.bgr.size();
    for (int32_t by = 0; by < h_; by += kBlockSide) {  // block rows from the bottom
      const int32_t bh = std::min(kBlockSide, h_ - by);
      for (int32_t bx = 0; bx < w_; bx += kBlockSide) {
        const int32_t bw = std::min(kBlockSide, w_ - bx);
        const std::size_t line = std::size_t(bw) * 3;
        block.resize(line * std::size_t(bh));
        bool same = compare;
        for (int32_t k = 0; k < bh; ++k) {  // the block's lines from its bottom
          // pic.bgr is top row first but blocks run bottom up, so picture row h_-1-(by+k) is read.
          // With h_=100, by=0 and k=0 that is row 99, the bottom one.
          const std::size_t at = (std::size_t(h_ - 1 - (by + k)) * std::size_t(w_) + std::size_t(bx)) * 3;
          std::memcpy(block.data() + line * std::size_t(k), pic.bgr.data() + at, line);
          if (same && std::memcmp(prev_.data() + at, pic.bgr.data() + at, line) != 0) same = false;
        }
        // A zero size tells the player this block is as it was in the previous picture.
        if (same) {
          out.push_back(0);
          out.push_back(0);
          continue;
        }
        deflater_.pack(block.data(), block.size(), packed);
        // The packed size goes first as a big-endian 16-bit number.
        out.push_back(uint8_t(packed.size() >> 8));
        out.push_back(uint8_t(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
      }
    }
    // The picture just encoded becomes the reference for the next packet.
    prev_ = pic.bgr;
    return out;
  }

  // An inter frame in which no block changed.
  std::vector<uint8_t> unchanged() {
    std::vector<uint8_t> out = head(false);
    // Ceiling division, so partial blocks at the right and top edges count too.
    const std::size_t blocks = std::size_t((w_ + kBlockSide - 1) / kBlockSide) * std::size_t((h_ + kBlockSide - 1) / kBlockSide);
    out.resize(out.size() + 2 * blocks, 0);
    return out;
  }

private:
  std::vector<uint8_t> head(bool key) const {
    // The block side is stored as side/16-1 in the high nibble: 16 gives 0 and 32 gives 1. The
    // first byte carries the frame type (1 key, 2 inter) over codec 3. Width and height take 12
    // bits each, matching kMaxPictureSide.
    const int side = kBlockSide / 16 - 1;
    return {uint8_t(key ? 0x13 : 0x23), uint8_t(side << 4 | (w_ >> 8 & 0x0F)), uint8_t(w_),
            uint8_t(side << 4 | (h_ >> 8 & 0x0F)), uint8_t(h_)};
  }
  int32_t w_, h_;
  std::vector<uint8_t> prev_;
  BlockDeflater deflater_;
};

// Scales a colour by alpha/255 with rounding; c=255 and a=128 give (32640+127)/255 = 128.
uint8_t premultiply(uint8_t c, uint8_t a) { return uint8_t((unsigned(c) * a + 127) / 255); }

// The cursor bitmap (32 x 32, 256 colours with alpha, rows from the top) as
// a DefineBitsLossless2 of colour-mapped pixels.
std::vector<uint8_t> cursorBitmap(uint16_t id, const std::vector<uint8_t>& cur) {
  // 1024 bytes of palette (256 entries of red, green, blue and alpha, premultiplied), then 1024
  // one-byte indices for the 32x32 pixels.
  std::vector<uint8_t> raw(1024 + 1024);
  for (int i = 0; i < 256; ++i) {
    // Source palette entries start at byte 54 in blue, green, red, alpha order, so p[2] is red.
    const uint8_t* p = cur.data() + 54 + 4 * i;
    const uint8_t a = p[3];
    raw[4 * i] = premultiply(p[2], a);
    raw[4 * i + 1] = premultiply(p[1], a);
    raw[4 * i + 2] = premultiply(p[0], a);
    raw[4 * i + 3] = a;
  }
  // The indices follow the palette at byte 1078; 1078+1024 = 2102, the length of a cursor shape.
  std::memcpy(raw.data() + 1024, cur.data() + 1078, 1024);
  std::vector<uint8_t> packed;
  deflateAll(raw.data(), raw.size(), packed, 9);
  swf::Bits b;
  b.u16(id);
  // Format 3 is colour-mapped; the 255 that follows is the table size minus one, so 256 entries.
  b.u8(3);
  b.u16(32);
  b.u16(32);
  b.u8(255);
  b.raw(packed.data(), packed.size());
  return swf::tag(swf::DefineBitsLossless2, b.bytes, true);
}

// The caption (blue, green, red, alpha; the bottom row first) as 32-bit
// premultiplied ARGB, the top row first.
std::vector<uint8_t> captionBitmap(uint16_t id, const JobSettings& job) {
  const std::size_t w = std::size_t(job.captionWidth), h = std::size_t(job.captionHeight);
  std::vector<uint8_t> raw(w * h * 4);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      // Output row y comes from source row h-1-y, turning bottom-first into top-first; each pixel
      // is reordered to alpha, red, green, blue.
      const uint8_t* s = job.captionPixels.data() + ((h - 1 - y) * w + x) * 4;
      uint8_t* d = raw.data() + (y * w + x) * 4;
      d[0] = s[3];
      d[1] = premultiply(s[2], s[3]);
      d[2] = premultiply(s[1], s[3]);
      d[3] = premultiply(s[0], s[3]);
    }
  std::vector<uint8_t> packed;
  deflateAll(raw.data(), raw.size(), packed, 9);
  swf::Bits b;
  b.u16(id);
  // Format 5 is 32-bit ARGB, which carries no colour table.
  b.u8(5);
  b.u16(uint16_t(w));
  b.u16(uint16_t(h));
  b.raw(packed.data(), packed.size());
  return swf::tag(swf::DefineBitsLossless2, b.bytes, true);
}

std::vector<uint8_t> defineSound(uint16_t id, const EventSound& s) {
  // Rates other than 11025 and 22050 get code 3 (44100), so the samples must already have passed
  // through toSwfRate.
  const int code = s.rate == 11025 ? 1 : s.rate == 22050 ? 2 : 3;
  swf::Bits b;
  b.u16(id);
  // Uncompressed little-endian PCM (3), rate code, 16-bit, stereo flag: 22050 Hz stereo gives
  // 0x30|0x08|0x02|0x01 = 0x3B.
  b.u8(uint8_t(3 << 4 | code << 2 | 1 << 1 | (s.channels == 2 ? 1 : 0)));
  // The sample count is per channel, so stereo pairs count once.
  b.u32(uint32_t(s.samples.size() / std::size_t(s.channels)));
  for (int16_t v : s.samples) b.u16(uint16_t(v));
  return swf::tag(swf::DefineSound, b.bytes, true);
}

// Collects writes for the output stream. After the first short write ok_ stays false and every
// later put does nothing, so callers can check ok() once per frame. written_ counts only bytes put
// while still ok and later fills the header's length.
class Movie {
public:
  explicit Movie(TStream& out) : out_(out) {}
  bool put(const std::vector<uint8_t>& bytes) {
    if (!ok_) return false;
    const uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
      // Writes in steps of at most 2^30 bytes so each count fits the int that Write takes.
      const int step = int(std::min<std::size_t>(n, 1u << 30));
      if (out_.Write(p, step) != step) return ok_ = false;
      p += step;
      n -= std::size_t(step);
    }
    written_ += bytes.size();
    return true;
  }
  bool ok() const { return ok_; }
  uint64_t written() const { return written_; }

private:
  TStream& out_;
  bool ok_ = true;
  uint64_t written_ = 0;
};

struct CursorAt {
  // shape -1 means no cursor shape has been seen yet, and such frames draw no cursor.
  int32_t x = 0, y = 0, shape = -1;
};

// Lets callers set why and fail in one comma expression.
bool fail(std::string& why, const std::string& text) {
  why = text;
  return false;
}

}  // namespace

EventSound toSwfRate(const EventSound& s) {
  // Picks the smallest of the three SWF rates that is not below the source, and 44100 for anything
  // higher, which then gets downsampled.
  const int32_t target = s.rate <= 11025 ? 11025 : s.rate <= 22050 ? 22050 : 44100;
  if (target == s.rate) return s;
  EventSound r;
  r.channels = s.channels;
  r.rate = target;
  const std::size_t ch = std::size_t(s.channels);
  const uint64_t n = s.samples.size() / ch;
  if (n == 0) return r;
  // Linear resampling. From 8000 Hz with 8000 frames: m = 8000*11025/8000 = 11025, and output
  // frame 1 has num=8000, i=0, frac=8000, so it is a+(b-a)*8000/11025.
  const uint64_t m = n * uint64_t(target) / uint64_t(s.rate);
  r.samples.resize(std::size_t(m) * ch);
  for (uint64_t j = 0; j < m; ++j) {
    const uint64_t num = j * uint64_t(s.rate);  // source position j * rate / target
    const uint64_t i = num / uint64_t(target), frac = num % uint64_t(target);
    // The last source frame has no right neighbour, so it is blended with itself.
    const uint64_t i1 = std::min(i + 1, n - 1);
    for (std::size_t c = 0; c < ch; ++c) {
      const int64_t a = s.samples[std::size_t(i) * ch + c], b = s.samples[std::size_t(i1) * ch + c];
      r.samples[std::size_t(j) * ch + c] = int16_t(a + (b - a) * int64_t(frac) / int64_t(target));
    }
  }
  return r;
}

MakeResult makeSwf(const MakerInputs& in, TStream& out, MakerHost& host, std::string& why) {
  const JobSettings& job = in.job;
  TmpReader tmp(*in.tmp);
  if (!tmp.open(why)) return MakeResult::Failed;
  const int32_t N = tmp.frameCount(), E = job.expansion();
  const int32_t runFrames = in.bars ? in.bars->frames : 0;
  const int64_t movieFrames = int64_t(N) * E, total = runFrames + movieFrames;
  // The header's frame count and each VideoFrame number are 16-bit, and the bar frames count too.
  if (total > 65535) {
    why = "动画帧数超过65535,无法生成FLASH";
    return MakeResult::Failed;
  }

  // Pass 1: the whole file checked, the cursor of every frame taken.
  std::vector<CursorAt> cursor(tmp.hasCursor() ? std::size_t(N) : 0);
  // Each distinct cursor bitmap is kept once; shapeIndex maps its bytes to its place in shapes.
  std::vector<std::vector<uint8_t>> shapes;
  std::map<std::vector<uint8_t>, int32_t> shapeIndex;
  {
    TmpFrame f;
    // A frame without a new shape keeps the shape last seen.
    int32_t shape = -1;
    for (int32_t n = 0; n < N; ++n) {
      if (host.cancelled()) return MakeResult::Cancelled;
      if (!tmp.next(f, nullptr, why)) return MakeResult::Failed;
      if (f.newCursorShape) {
        auto it = shapeIndex.find(f.cursorShape);
        if (it == shapeIndex.end()) {
          it = shapeIndex.emplace(f.cursorShape, int32_t(shapes.size())).first;
          shapes.push_back(f.cursorShape);
        }
        shape = it->second;
      }
      if (tmp.hasCursor()) cursor[std::size_t(n)] = {f.cursorX, f.cursorY, shape};
      host.progress(CheckingPictures, n + 1);
    }
    // Checks that the frames end where the tail begins.
    if (!tmp.finished(why)) return MakeResult::Failed;
  }

  // Click marks: the last event of a frame marks it.
  std::map<int32_t, MouseEvent> marks;
  // A later event in the same frame overwrites an earlier one, and events outside 0..N-1 are
  // ignored.
  if (tmp.clickReminder())
    for (const MouseEvent& e : tmp.mouseEvents())
      if (e.frame >= 0 && e.frame < N) marks[e.frame] = e;

  // Event sounds by the movie frame they start in; those past the end are dropped.
  std::multimap<int64_t, std::size_t> startsAt;
  for (std::size_t i = 0; i < in.eventStarts.size(); ++i) {
    // Starts are recording frames: start 10 with E=3 becomes movie frame 30. The multimap keeps
    // several sounds that start on the same frame.
    const int64_t f = int64_t(in.eventStarts[i]) * E;
    if (f < movieFrames) startsAt.emplace(f, i);
  }

  // Depths: below the bar tags' when they leave room, else above them.
  int32_t base = 1;
  if (in.bars && !in.bars->depths.empty()) {
    const uint16_t lo = *std::min_element(in.bars->depths.begin(), in.bars->depths.end());
    const uint16_t hi = *std::max_element(in.bars->depths.begin(), in.bars->depths.end());
    // A lowest bar depth above 4 leaves depths 1-4 free; otherwise ours go above the highest, so
    // bar depths 2 and 9 give base 10 and depths 10-13.
    base = lo > 4 ? 1 : hi + 1;
    if (base + 3 > 65535) {
      why = "lsflashkzt.set 中的标签已损坏";
      return MakeResult::Failed;
    }
  }
  const uint16_t videoDepth = uint16_t(base), captionDepth = uint16_t(base + 1), clickDepth = uint16_t(base + 2),
                 cursorDepth = uint16_t(base + 3);
  // newId fails once ids pass 65535, the largest character id.
  int32_t nextId = kFirstId;
  auto newId = [&](uint16_t& id) {
    if (nextId > 65535) return false;
    id = uint16_t(nextId++);
    return true;
  };

  Movie movie(out);
  const int32_t W = tmp.width(), H = tmp.height();
  {
    swf::Bits h;
    // Uncompressed "FWS", version 8. The stage is in twips, 20 per pixel.
    h.raw("FWS", 3);
    h.u8(8);
    h.u32(0);  // the length, once known
    swf::rect(h, 0, W * 20, 0, H * 20);
    // The frame rate is 8.8 fixed point: with msPerFrame=100 and E=2, (512000+50)/100 = 5120, that
    // is 20 fps. It is then clamped to 1..0xFFFF.
    const int64_t rate = (int64_t(256) * 1000 * E + tmp.msPerFrame() / 2) / tmp.msPerFrame();
    h.u16(uint16_t(std::min<int64_t>(std::max<int64_t>(rate, 1), 0xFFFF)));
    h.u16(uint16_t(total));
    movie.put(h.bytes);
  }
  movie.put(swf::tag(swf::FileAttributes, {0, 0, 0, 0}));
  movie.put(swf::tag(swf::SetBackgroundColor, {255, 255, 255}));
  // The bar tags come before anything of the movie's own.
  if (in.bars) movie.put(in.bars->tags);

  uint16_t videoId;
  newId(videoId);
  {
    swf::Bits b;
    b.u16(videoId);
    b.u16(uint16_t(movieFrames));
    b.u16(uint16_t(W));
    b.u16(uint16_t(H));
    b.u8(job.notOriginalSize == 1 ? 1 : 0);  // smoothing when scaled
    b.u8(3);                                 // Screen Video
    movie.put(swf::tag(swf::DefineVideoStream, b.bytes));
  }
  if (job.hasCaption) {
    uint16_t bitmap, shape;
    if (!newId(bitmap) || !newId(shape)) return fail(why, "字符编号用完"), MakeResult::Failed;
    movie.put(captionBitmap(bitmap, job));
    movie.put(swf::bitmapRectShape(shape, bitmap, job.captionWidth, job.captionHeight));
    // The caption is placed once at its own depth and stays there for the whole movie.
    movie.put(swf::placeObject2(swf::HasCharacter | swf::HasMatrix, captionDepth, shape, job.captionLeft * 20,
                                job.captionTop * 20, 0));
  }
  // The stream head must come before the first frame's blocks.
  if (in.stream) movie.put(in.stream->head);

  // Pass 2: the pictures.
  tmp.rewind();
  ScreenVideo video(W, H);
  // Built once; every repeat copy (k>0) sends this packet, so the player keeps the picture.
  const std::vector<uint8_t> held = video.unchanged();
  Picture pic;
  TmpFrame f;
  // -1 until a shape is first shown; only then are its bitmap and shape defined.
  std::vector<int32_t> cursorShapeIds(shapes.size(), -1);
  std::map<int, uint16_t> clickShapes;  // by kind: 2 yellow, 3 two circles, else red
  bool cursorPlaced = false, clickShown = false;
  int32_t placedShape = -1, placedX = 0, placedY = 0;
  for (int32_t n = 0; n < N; ++n) {
    if (host.cancelled()) return MakeResult::Cancelled;
    if (!tmp.next(f, &pic, why)) return MakeResult::Failed;
    const auto mark = marks.find(n);
    const bool marked = mark != marks.end();
    for (int32_t k = 0; k < E; ++k) {
      const int64_t frame = int64_t(n) * E + k;
      // A key frame every kKeyFrameInterval recording frames; the others send only the blocks that
      // changed.
      std::vector<uint8_t> packet = k == 0 ? video.encode(pic, n % kKeyFrameInterval == 0) : held;
      {
        swf::Bits b;
        b.u16(videoId);
        b.u16(uint16_t(frame));
        b.raw(packet.data(), packet.size());
        movie.put(swf::tag(swf::VideoFrame, b.bytes, true));
      }
      // The first frame places the video; later frames move it with ratio set to the frame number
      // so the player shows that VideoFrame.
      movie.put(frame == 0 ? swf::placeObject2(swf::HasCharacter | swf::HasRatio, videoDepth, videoId, 0, 0, 0)
                           : swf::placeObject2(swf::Move | swf::HasRatio, videoDepth, 0, 0, 0, uint16_t(frame)));
      // One block per movie frame; frames past the last block get none.
      if (in.stream && frame < int64_t(in.stream->blocks.size())) movie.put(in.stream->blocks[std::size_t(frame)]);
      for (auto it = startsAt.lower_bound(frame); it != startsAt.end() && it->first == frame; ++it) {
        EventSound s;
        // loadEvent returns a negative for a damaged file (fail), 0 for a missing file (skip), or
        // 1; an empty sound is skipped as well.
        const int got = in.loadEvent ? in.loadEvent(it->second, s, why) : 0;
        if (got < 0) return MakeResult::Failed;
        if (got == 0 || s.samples.empty()) continue;
        uint16_t id;
        if (!newId(id)) return fail(why, "字符编号用完"), MakeResult::Failed;
        movie.put(defineSound(id, toSwfRate(s)));
        swf::Bits b;
        b.u16(id);
        b.u8(0);
        movie.put(swf::tag(swf::StartSound, b.bytes));
      }
      // Marks change only on the first copy of a recording frame, so a mark stays for all E copies
      // and is removed on the first unmarked frame.
      if (k == 0) {
        if (marked) {
          const MouseEvent& e = mark->second;
          const int kind = e.kind == 2 ? 2 : e.kind == 3 ? 3 : 1;
          auto s = clickShapes.find(kind);
          if (s == clickShapes.end()) {
            uint16_t id;
            if (!newId(id)) return fail(why, "字符编号用完"), MakeResult::Failed;
            const bool yellow = kind == 2;
            const std::vector<int32_t> radii = kind == 3 ? std::vector<int32_t>{20, 15} : std::vector<int32_t>{15};
            movie.put(swf::circlesShape(id, radii, 255, yellow ? 255 : 0, 0));
            s = clickShapes.emplace(kind, id).first;
          }
          // Move is set once a mark is shown, so the new one replaces the character at that depth.
          movie.put(swf::placeObject2(uint8_t((clickShown ? swf::Move : 0) | swf::HasCharacter | swf::HasMatrix),
                                      clickDepth, s->second, e.x * 20, e.y * 20, 0));
          clickShown = true;
        } else if (clickShown) {
          movie.put(swf::removeObject2(clickDepth));
          clickShown = false;
        }
      }
      if (tmp.hasCursor() && cursor[std::size_t(n)].shape >= 0) {
        const CursorAt& c = cursor[std::size_t(n)];
        // Across the E copies the cursor travels toward the next frame's position, as
        // interpolateTwips gives it for copy k; a marked frame and the last frame keep their own
        // position.
        const CursorAt& c1 = n + 1 < N && !marked ? cursor[std::size_t(n + 1)] : c;
        const int32_t x = interpolateTwips(c.x, c1.x, k, E), y = interpolateTwips(c.y, c1.y, k, E);
        int32_t& shapeId = cursorShapeIds[std::size_t(c.shape)];
        if (shapeId < 0) {
          uint16_t bitmap, shape;
          if (!newId(bitmap) || !newId(shape)) return fail(why, "字符编号用完"), MakeResult::Failed;
          movie.put(cursorBitmap(bitmap, shapes[std::size_t(c.shape)]));
          movie.put(swf::bitmapRectShape(shape, bitmap, 32, 32));
          shapeId = shape;
        }
        // A new shape needs HasCharacter; the same shape is only moved when its position changed,
        // and otherwise nothing is written.
        if (!cursorPlaced || placedShape != c.shape) {
          movie.put(swf::placeObject2(uint8_t((cursorPlaced ? swf::Move : 0) | swf::HasCharacter | swf::HasMatrix),
                                      cursorDepth, uint16_t(shapeId), x, y, 0));
        } else if (x != placedX || y != placedY) {
          movie.put(swf::placeObject2(swf::Move | swf::HasMatrix, cursorDepth, 0, x, y, 0));
        }
        cursorPlaced = true;
        placedShape = c.shape;
        placedX = x;
        placedY = y;
      }
      // With loop off, the last movie frame gets a Stop action (0x07) and the end-of-actions byte.
      if (frame == movieFrames - 1 && job.loop == 0) movie.put(swf::tag(swf::DoAction, {0x07, 0x00}));
      movie.put(swf::tag(swf::ShowFrame, {}));
    }
    // Write failures are checked once per recording frame, after all its copies.
    if (!movie.ok()) return fail(why, "写入SWF文件失败"), MakeResult::Failed;
    host.progress(WritingPictures, n + 1);
  }
  if (!tmp.finished(why)) return MakeResult::Failed;
  host.progress(Finishing, 0);
  movie.put(swf::tag(swf::End, {}));
  if (!movie.ok()) return fail(why, "写入SWF文件失败"), MakeResult::Failed;
  // The header's length field is 32-bit.
  if (movie.written() > 0xFFFFFFFFull) return fail(why, "SWF文件超过4GB"), MakeResult::Failed;
  uint8_t len[4];
  putU32(len, uint32_t(movie.written()));
  // Byte 4 is right after "FWS" and the version, where the length was left as zero.
  if (out.Seek(4, soFromBeginning) != 4 || out.Write(len, 4) != 4) return fail(why, "写入SWF文件失败"), MakeResult::Failed;
  return MakeResult::Done;
}

// --- the job ---------------------------------------------------------------------

namespace {

// A hand-over file opened for reading, seen through a read-ahead window.
struct InputFile {
  // Declared in this order so cached is destroyed first, then source, then the stream they read.
  std::unique_ptr<TFileStream> stream;
  std::unique_ptr<StreamSource> source;
  std::unique_ptr<CachedSource> cached;
  bool open(const AnsiString& path) {
    if (!FileExists(path)) return false;
    stream.reset(new TFileStream(path, fmOpenRead | fmShareDenyNone));
    source.reset(new StreamSource(*stream));
    cached.reset(new CachedSource(*source));
    return true;
  }
};

std::string missing(const AnsiString& path) { return std::string("找不到文件 ") + path.c_str(); }

// The settings come first because they name the temp folder and decide which other files are read:
// the bars from the program folder, then the MP3 stream (mode 2) or the event sounds (mode 1),
// then lsflash.tmp.
MakeResult runJob(const AnsiString& programFolder, MakerHost& host, std::string& why) {
  InputFile setFile;
  if (!setFile.open(programFolder + "lsflash.set")) return why = missing(programFolder + "lsflash.set"), MakeResult::Failed;
  MakerInputs in;
  if (!readJobSettings(*setFile.cached, in.job, why)) return MakeResult::Failed;
  // Assigning an empty InputFile closes the settings file before the rest is opened.
  setFile = InputFile();
  const AnsiString temp = in.job.tempFolder;

  BarRun bars;
  if (in.job.bars != 0) {
    InputFile f;
    if (!f.open(programFolder + "lsflashkzt.set")) return why = missing(programFolder + "lsflashkzt.set"), MakeResult::Failed;
    if (!readBarRun(*f.cached, bars, why)) return MakeResult::Failed;
    in.bars = &bars;
  }
  StreamSound stream;
  if (in.job.soundMode == 2) {
    InputFile f;
    if (!f.open(temp + "lsflash.mp3")) return why = missing(temp + "lsflash.mp3"), MakeResult::Failed;
    if (!readStreamSound(*f.cached, stream, why)) return MakeResult::Failed;
    in.stream = &stream;
  }
  if (in.job.soundMode == 1) {
    InputFile f;
    if (!f.open(temp + "lsflashqz.set")) return why = missing(temp + "lsflashqz.set"), MakeResult::Failed;
    if (!readEventStarts(*f.cached, in.eventStarts, why)) return MakeResult::Failed;
    // temp is captured by value; a missing WAV returns 0 and the sound is skipped, while a damaged
    // one gets its path appended to why.
    in.loadEvent = [temp](std::size_t i, EventSound& s, std::string& w) {
      InputFile wav;
      const AnsiString path = temp + "lsflashqz" + IntToStr(int(i)) + ".wav";
      if (!wav.open(path)) return 0;
      if (!readEventSound(*wav.cached, s, w)) {
        w += std::string(": ") + path.c_str();
        return -1;
      }
      return 1;
    };
  }
  InputFile tmpFile;
  if (!tmpFile.open(temp + "lsflash.tmp")) return why = missing(temp + "lsflash.tmp"), MakeResult::Failed;
  // tmpFile lives to the end of runJob, so the reader outlasts makeSwf.
  in.tmp = tmpFile.cached.get();

  const AnsiString target = in.job.outputPath;
  // The movie is written beside the target and renamed only when complete; if an exception
  // escapes, the partial file is deleted and the exception rethrown.
  const AnsiString partial = target + ".~tmp";
  MakeResult r;
  try {
    TFileStream out(partial, fmCreate);
    r = makeSwf(in, out, host, why);
  } catch (...) {
    DeleteFile(partial);
    throw;
  }
  if (r != MakeResult::Done) {
    DeleteFile(partial);
    return r;
  }
  // An existing target is removed first; if it cannot be, the partial file is dropped and the
  // target is left as it was.
  if (FileExists(target) && !DeleteFile(target)) {
    DeleteFile(partial);
    return why = std::string("无法覆盖 ") + target.c_str(), MakeResult::Failed;
  }
  if (!RenameFile(partial, target)) {
    DeleteFile(partial);
    return why = std::string("无法创建文件 ") + target.c_str(), MakeResult::Failed;
  }
  return MakeResult::Done;
}

}  // namespace

// Exception and std::bad_alloc become Failed with a message, and only Failed gets the prefixed
// message. Ended is reported after runJob returns or after one of those two is caught.
JobResult runFlashJob(const AnsiString& programFolder, MakerHost& host) {
  JobResult res;
  std::string why;
  try {
    res.result = runJob(programFolder, host, why);
  } catch (const Exception& e) {
    res.result = MakeResult::Failed;
    why = e.Message.c_str();
  } catch (const std::bad_alloc&) {
    res.result = MakeResult::Failed;
    why = "内存不足";
  }
  if (res.result == MakeResult::Failed) res.message = "生成FLASH动画失败:\n" + why;
  host.progress(Ended, 0);
  return res;
}

}  // namespace fenwa
