// The EXE merge (see ExeMerge.h).
#include "ExeMerge.h"

#include <memory>
#include <set>
#include <string>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "EditLists.h"
#include "ExeContainer.h"
#include "ExeSound.h"
#include "NewOutput.h"
#include "SoundTrack.h"
#include "SysUtils.h"
#include "WavHelpers.h"
#include "WavSlice.h"

namespace {

// Each input's file, stream and cache live on the heap, so their addresses stay fixed while the
// vector holds them and rec reads through src.
struct Input {
  AnsiString path;
  std::unique_ptr<TFileStream> file;
  std::unique_ptr<StreamSource> stream;
  std::unique_ptr<CachedSource> src;
  ExeRecording rec;
};

// Deletes every non-empty path when the merge returns, on success too, so neither working WAV
// outlives the job.
struct TempFiles {
  std::vector<AnsiString> paths;
  ~TempFiles() {
    for (const AnsiString& p : paths)
      if (!p.IsEmpty()) DeleteFile(p);
  }
};

// The input's playing time in ms, used for the length of the silence that stands in for missing
// sound: 300 frames at 100 ms give 30000 ms.
int64_t playingMs(const ExeRecording& r) { return int64_t(r.header.frameCount) * r.header.msPerFrame; }

}  // namespace

MergeAddCheck checkExeMergeAddition(bool listEmpty, const LxHeader& firstHeader, const ExePlaySettings& firstSettings,
                                    const LxHeader& header, const ExePlaySettings& settings) {
  MergeAddCheck c;
  // With an empty list anything is accepted. Otherwise a codec mismatch is checked before a size
  // mismatch, and both refuse. A different frame time only asks.
  if (listEmpty) return c;
  if (settings.imageCodec != firstSettings.imageCodec) {
    c.kind = MergeAddCheck::Refuse;
    c.text = "此EXE文件的压缩方式和已加入的文件不一致，不能被加入";
  } else if (header.width != firstHeader.width || header.height != firstHeader.height) {
    c.kind = MergeAddCheck::Refuse;
    c.text = "此EXE文件的图象大小和已加入的文件不一致，不能被加入";
  } else if (header.msPerFrame != firstHeader.msPerFrame) {
    c.kind = MergeAddCheck::Ask;
    c.text = "此EXE文件的每秒帧数和第一个文件不同，是否确认要加入?";
  }
  return c;
}

AnsiString exeMergeCountRefusal(int count) {
  // Accepted counts run from 2 to kMaxMergeInputs; the empty string means accepted.
  if (count < 2) return "必须加入两个以上的EXE文件进行合成";
  if (count > kMaxMergeInputs) return "加入的EXE文件不能超过10个";
  return AnsiString();
}

bool readExeHeaderAndSettings(const AnsiString& path, LxHeader& header, ExePlaySettings& settings) {
  try {
    TFileStream f(path, fmOpenRead | fmShareDenyNone);
    StreamSource src(f);
    uint8_t s[ExePlaySettings::kSize];
    // The settings are the 224 bytes ending at the file's end; a shorter file, a bad picture
    // header or any exception gives false.
    if (!readExePictureHeader(src, header) || src.size() < 224 || !src.readAt(src.size() - 224, s, sizeof s))
      return false;
    settings = ExePlaySettings::load(s);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

EditResult mergeExeRecordings(const ExeMergeRequest& r, FormatsHost& host, const ExeJobProgress& progress) {
  const AnsiString countRefusal = exeMergeCountRefusal(int(r.inputs.size()));
  if (!countRefusal.IsEmpty()) {
    host.showMessage(countRefusal);
    return EditResult::Failed;
  }
  // The target may not name any input or either working WAV.
  std::vector<AnsiString> taken = r.inputs;
  taken.push_back(r.unpackWav);
  taken.push_back(r.joinedWav);
  if (!clearEditOutput(r.target, taken, host)) return EditResult::Failed;

  // Every input read and checked before anything is written.
  const int n = int(r.inputs.size());
  std::vector<Input> inputs(static_cast<std::size_t>(n));
  int64_t total = 0;
  int withCursor = -1;
  for (int i = 0; i < n; ++i) {
    Input& in = inputs[std::size_t(i)];
    in.path = r.inputs[std::size_t(i)];
    in.file = openEditInput(in.path, host);
    if (!in.file) return EditResult::Failed;
    in.stream.reset(new StreamSource(*in.file));
    in.src.reset(new CachedSource(*in.stream));
    const ExePlaySettings& s = in.rec.settings;
    // Refused: a recording that does not open, has no frames or frame time, has a key list not
    // starting with frame 0 at offset 160, or has either protection key set.
    if (!in.rec.open(*in.src) || in.rec.header.frameCount < 1 || in.rec.header.msPerFrame < 1 ||
        in.rec.keyFrames.empty() || in.rec.keyFrames[0] != std::make_pair(int32_t(0), int64_t(160)) ||
        in.rec.trailer.editProtectKey != 0 || in.rec.trailer.playPasswordKey != 0) {
      host.showMessage(exeDamagedEditText(in.path));
      return EditResult::Failed;
    }
    if (s.soundCodec == kSoundMp3 || s.soundCodec == kSoundTrueSpeech) {
      host.showMessage("声音是有损压缩的EXE不支持此操作");
      return EditResult::Failed;
    }
    // Only Refuse stops the merge here; an Ask result is let through.
    const MergeAddCheck c = checkExeMergeAddition(false, r.firstHeader, r.firstSettings, in.rec.header, s);
    if (c.kind == MergeAddCheck::Refuse) {
      host.showMessage(c.text);
      return EditResult::Failed;
    }
    total += in.rec.header.frameCount;
    // withCursor is the first input that has cursors; its frame 0 supplies the icon for inputs
    // without them.
    if (withCursor < 0 && in.rec.header.hasCursor == 1) withCursor = i;
  }
  if (total > INT32_MAX) {
    host.showMessage(exeDamagedEditText(r.inputs[0]));
    return EditResult::Failed;
  }
  std::vector<uint8_t> defaultIcon;
  if (withCursor >= 0) {
    ExeRecording& c = inputs[std::size_t(withCursor)].rec;
    ExeFrame f0;
    // Reads frame 0 for its icon, then seeks back to key frame 0, so the picture copy can start
    // from the beginning.
    if (!c.readFrame(f0, false) || !c.seekKeyFrame(0)) {
      host.showMessage(exeDamagedEditText(inputs[std::size_t(withCursor)].path));
      return EditResult::Failed;
    }
    defaultIcon = f0.icon;
  }

  progress.begin("开始合成", n);
  TempFiles temps;
  // Registered before the deletions, so the working WAVs are removed on every return from here on.
  temps.paths = {r.unpackWav, r.joinedWav};
  DeleteFile(r.unpackWav);
  DeleteFile(r.joinedWav);

  // The sound: the first input whose sound unpacks sets the format.
  bool withSound = false;
  try {
    int s = -1;
    WavFormat ref;
    uint8_t refHeader[kWavHeaderSize] = {};
    std::vector<bool> failed(std::size_t(n), false);
    // Finds the reference sound: the first input with sound whose unpack and format read both
    // succeed. Failures are marked and not retried. Example: no sound in input 0 and a failed
    // unpack in input 1 give s = 2.
    for (int i = 0; i < n && s < 0; ++i) {
      Input& in = inputs[std::size_t(i)];
      if (in.rec.soundStart < 0) continue;
      progress.label("正在合成声音");
      if (unpackRecordingSound(*in.src, in.rec, r.unpackWav, host) == 1 && readWavFormat(r.unpackWav, ref, refHeader)) {
        s = i;
      } else {
        host.showMessage("读取声音失败");
        failed[std::size_t(i)] = true;
      }
    }
    if (s >= 0) {
      withSound = true;
      NewPlainFile joined;
      SilentHost quiet;
      if (!joined.create(r.joinedWav, host)) return EditResult::Failed;
      TStream& w = joined.stream();
      int from = 0;
      // When s is 0, its unpacked file is still in unpackWav and is appended whole, header
      // included. Otherwise only the reference header is written, and every input from 0 is
      // handled by the loop.
      if (s == 0) {
        appendWavBytes(w, r.unpackWav, 0);
        from = 1;
      } else {
        w.WriteBuffer(refHeader, int(kWavHeaderSize));
      }
      for (int i = from; i < n; ++i) {
        if (!progress.at(i)) return EditResult::Cancelled;
        Input& in = inputs[std::size_t(i)];
        bool own = false;
        // A later input's sound is used only when it unpacks and has the reference format. Any
        // other input gets silence for its playing time at the reference byte rate, which keeps
        // the sound aligned with the joined frames.
        if (in.rec.soundStart >= 0 && !failed[std::size_t(i)]) {
          WavFormat f;
          DeleteFile(r.unpackWav);
          if (unpackRecordingSound(*in.src, in.rec, r.unpackWav, quiet) == 1 && readWavFormat(r.unpackWav, f, nullptr)) {
            own = i == s || f == ref;
          } else {
            host.showMessage("读取声音失败");
          }
        }
        if (own)
          appendWavBytes(w, r.unpackWav, kWavHeaderSize);
        else
          appendSilence(w, silenceBytes(playingMs(in.rec), ref.byteRate), ref.bits);
      }
      // The 44-byte header's sizes are patched: the RIFF size at offset 4 is size - 8, and the
      // data size at offset 40 is size - 44.
      const int64_t size = w.Size();
      uint8_t v[4];
      ByteWriter(v, 4).i32(int32_t(size - 8));
      w.Seek(4, soFromBeginning);
      w.WriteBuffer(v, 4);
      ByteWriter(v, 4).i32(int32_t(size - 44));
      w.Seek(40, soFromBeginning);
      w.WriteBuffer(v, 4);
      joined.keep();
    }
  } catch (const Exception&) {
    host.showMessage(AnsiString("写文件失败,") + r.joinedWav);
    return EditResult::Failed;
  }

  NewExeFile exe;
  if (!exe.create(r.stubPath, r.target, host)) return EditResult::Failed;
  const int64_t stub = exe.stubSize();
  const int64_t pictures = stub + 4;
  const bool cursor = withCursor >= 0;
  ExePlaySettings settings = r.firstSettings;
  // Progress counts hundreds of frames: 250 frames in total give 3 steps.
  progress.begin("开始合成", int(total / 100) + 1);
  // The catch below uses this to name the input being read when an error is raised.
  const Input* reading = nullptr;  // the input whose pictures are being copied
  try {
    TStream& out = exe.stream();
    BufferedOut o(out);
    // The placeholder for the sound word, filled in once the sound's position is known.
    o.i32(0);
    LxHeader h = r.firstHeader;
    // The first input's header is used with the summed frame count, marked with cursors when any
    // input has them.
    h.frameCount = int32_t(total);
    h.hasCursor = cursor ? 1 : 0;
    uint8_t head[kLxHeaderSize];
    writeLxHeader(h, head);
    o.write(head, sizeof head);
    std::string mouse, index;
    int32_t number = 0;
    ExeFrame f;
    for (int i = 0; i < n; ++i) {
      Input& in = inputs[std::size_t(i)];
      reading = &in;
      ExeRecording& rec = in.rec;
      progress.label(AnsiString("正在合成第") + IntToStr(i + 1) + "个文件");
      // Denoise and low quality stay on only when every input has them on.
      if (rec.settings.denoise == 0) settings.denoise = 0;
      if (rec.settings.lowQuality == 0) settings.lowQuality = 0;
      if (i == 0) {
        std::vector<uint8_t> lead;
        // Only the first input's 120 lead bytes, from offset 40 of its pictures, follow the new
        // header.
        if (!in.src->readVec(rec.pictureStart + 40, 120, lead)) throw EReadError("lead");
        o.write(lead.data(), lead.size());
      }
      const bool own = rec.header.hasCursor == 1;
      // Only inputs with cursors give mouse events, shifted by the frames before them: after a
      // 300-frame first input, the second's events move by 300.
      if (own) mouse += shiftMouseEvents(rec.mouseList, number);
      std::set<int32_t> keys;
      for (const auto& k : rec.keyFrames) keys.insert(k.first);
      if (!rec.seekKeyFrame(0)) throw EReadError("key");
      for (int fn = 0; fn < rec.header.frameCount; ++fn) {
        if (!rec.readFrame(f, true)) {
          host.showMessage(exeDamagedEditText(in.path));
          return EditResult::Failed;
        }
        // Each input's key frames stay key frames under their new numbers. The offset is taken
        // before the frame is written.
        if (keys.count(fn))
          index += std::to_string(number) + "\r\n" + std::to_string(o.position() - pictures) + "\r\n";
        if (own) {
          o.i32(f.cursorX);
          o.i32(f.cursorY);
          o.i32(int32_t(f.icon.size()));
          if (!f.icon.empty()) o.write(f.icon.data(), f.icon.size());
        } else if (cursor) {
          o.i32(-1000);
          o.i32(-1000);
          const std::vector<uint8_t> none;
          const std::vector<uint8_t>& icon = fn == 0 ? defaultIcon : none;
          o.i32(int32_t(icon.size()));
          if (!icon.empty()) o.write(icon.data(), icon.size());
        }
        // The output's frame 0 keeps the first input's layout: one length-prefixed image and a
        // zero end word.
        if (fn == 0 && number == 0) {
          const std::vector<uint8_t>& image = f.updates.at(0).image;
          o.i32(int32_t(image.size()));
          o.write(image.data(), image.size());
          o.i32(0);
        } else {
          for (const ExeFrameUpdate& u : f.updates) {
            uint8_t rect[ExeFrameRect::kSize];
            (fn == 0 ? ExeFrameRect{0, 0, r.firstHeader.width, r.firstHeader.height} : u.stored).store(rect);
            o.i32(number);
            o.write(rect, sizeof rect);
            o.i32(int32_t(u.image.size()));
            o.write(u.image.data(), u.image.size());
          }
          o.i32(-number);
        }
        ++number;
        // Cancellation is checked every 100 frames, at the progress step it reports.
        if (number % 100 == 0 && !progress.at(number / 100)) return EditResult::Cancelled;
      }
    }
    reading = nullptr;
    o.flush();
    // A window closed after the last check of the loop still cancels.
    if (!progress.at(number / 100)) return EditResult::Cancelled;
    if (withSound) {
      const int64_t soundAt = out.Seek(0, soFromEnd);
      if (soundAt > INT32_MAX) throw EWriteError("size");
      uint8_t word[4];
      ByteWriter(word, 4).i32(-int32_t(soundAt));
      out.Seek(stub, soFromBeginning);
      out.WriteBuffer(word, 4);
      out.Seek(0, soFromEnd);
      progress.begin("正在处理声音", 100);
      // The joined WAV is packed with the first input's sound codec, after the pictures.
      const int packed = packSoundTrack(out, r.joinedWav, r.firstSettings.soundCodec, host);
      if (packed == -2) return EditResult::Cancelled;
      if (packed != 1) {
        host.showMessage("压缩声音文件失败");
        return EditResult::Failed;
      }
      out.Seek(0, soFromEnd);
    }
    ExeTrailer t = r.templ;
    // Both protection keys are cleared in the template's trailer, and playerSize is the new stub's
    // size.
    t.editProtectKey = t.playPasswordKey = 0;
    t.playerSize = int32_t(stub);
    StreamSink sink(out);
    if (!writeExeTail(sink, mouse, index, settings, t)) throw EWriteError("tail");
  } catch (const std::exception&) {
    // Inside an input's pictures it is that input that did not read; past
    // them, the output that did not write.
    host.showMessage(reading ? exeDamagedEditText(reading->path) : AnsiString("写文件失败,") + r.target);
    return EditResult::Failed;
  } catch (const Exception&) {
    host.showMessage(AnsiString("写文件失败,") + r.target);
    return EditResult::Failed;
  }
  exe.keep();
  return EditResult::Done;
}
