// Synthetic WAVs for the noise engine's tests, fuzz target and benchmark:
// a mono PCM file of segments, each a loud square wave (every sample far
// from the silence), exact silence, or quiet noise within a few steps of it.
// Also a reference of the ramp written straight from its description, for
// comparing the engine's bytes against.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace noisewav {

using Bytes = std::vector<uint8_t>;

enum class Kind { Tone, Quiet, Noise };
struct Segment {
  Kind kind;
  double seconds;
  int amplitude = 0;  // a tone's own, instead of the file's
};

inline void put16(Bytes& b, int v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t((v >> 8) & 0xFF));
}
inline void put32(Bytes& b, int64_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t((v >> (8 * i)) & 0xFF));
}

inline Bytes header(int rate, int bits, int64_t dataBytes, int channels = 1) {
  Bytes h;
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  put32(h, dataBytes + 36);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(h, 16);
  put16(h, 1);
  put16(h, channels);
  put32(h, rate);
  put32(h, int64_t(rate) * channels * bits / 8);
  put16(h, channels * bits / 8);
  put16(h, bits);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  put32(h, dataBytes);
  return h;
}

// The samples of the segments: Tone is a square wave of silence +/- amplitude
// changing every `period` samples, Quiet is the silence value, Noise
// wanders within +/- noise of it.
inline Bytes wav(int rate, int bits, const std::vector<Segment>& segments, int amplitude = -1, int noise = 1,
                 int period = 1) {
  if (amplitude < 0) amplitude = bits == 8 ? 60 : 12000;
  const int silence = bits == 8 ? 128 : 0;
  std::vector<int> samples;
  uint32_t seed = 12345;
  for (const Segment& s : segments) {
    const int64_t n = int64_t(std::llround(s.seconds * rate));
    for (int64_t i = 0; i < n; ++i) {
      int v = silence;
      const int a = s.amplitude ? s.amplitude : amplitude;
      if (s.kind == Kind::Tone) v = silence + (((samples.size() / size_t(period)) & 1) ? -a : a);
      if (s.kind == Kind::Noise) {
        seed = seed * 1103515245u + 12345u;
        v = silence + int((seed >> 16) % uint32_t(2 * noise + 1)) - noise;
      }
      samples.push_back(v);
    }
  }
  Bytes b = header(rate, bits, int64_t(samples.size()) * bits / 8);
  for (int v : samples) {
    if (bits == 8)
      b.push_back(uint8_t(v));
    else
      put16(b, v);
  }
  return b;
}

// Sample offsets (in samples) where each segment starts, and the total.
inline std::vector<int64_t> bounds(int rate, const std::vector<Segment>& segments) {
  std::vector<int64_t> at{0};
  for (const Segment& s : segments) at.push_back(at.back() + int64_t(std::llround(s.seconds * rate)));
  return at;
}

inline int sampleAt(const Bytes& file, int64_t pos, int bits) {
  if (bits == 8) return file[size_t(pos)];
  return int16_t(uint16_t(file[size_t(pos)] | file[size_t(pos) + 1] << 8));
}

// The ramp at file position a of a whole file, as described: T the sample
// at a; p, v the first minimum of the 50 samples from 550 before a; nothing
// when |T - v| is under 2 (8-bit) or 10 (16-bit) or a lies within 2044 of
// the start or 2000 of the end; else 500 samples of
// trunc(k (T - v) 0.002 + (v + w(k))), w(k) = trunc(-A sin(2 pi (k mod 100)
// 0.01)), clamped to the sample range, then T up to a.
inline bool referenceRamp(Bytes& file, int64_t a, int bits) {
  const int b = bits / 8;
  if (a < 2044 || a + 2000 >= int64_t(file.size())) return false;
  const int t = sampleAt(file, a, bits);
  const int64_t win = a - 550 * b;
  int p = 0, v = sampleAt(file, win, bits);
  for (int i = 1; i < 50; ++i)
    if (sampleAt(file, win + i * b, bits) < v) v = sampleAt(file, win + i * b, bits), p = i;
  if (std::abs(t - v) < (bits == 8 ? 2 : 10)) return false;
  const double amp = bits == 8 ? 3 : 300;
  auto put = [&](int64_t at, int value) {
    if (bits == 8) {
      file[size_t(at)] = uint8_t(std::min(255, std::max(0, value)));
    } else {
      const int s = std::min(32767, std::max(-32768, value));
      file[size_t(at)] = uint8_t(s & 0xFF);
      file[size_t(at) + 1] = uint8_t((s >> 8) & 0xFF);
    }
  };
  for (int k = 0; k < 500; ++k) {
    volatile double angle = 2.0 * 3.14159265358979323846 * double(k % 100);
    angle = angle * 0.01;
    volatile double wv = -amp * std::sin(angle);
    const int w = int(wv);
    volatile double rise = double(k * (t - v)) * 0.002;
    volatile double r = rise + double(v + w);
    put(win + (p + k) * b, int(r));
  }
  for (int j = 500; j < 550 - p; ++j) put(win + (p + j) * b, t);
  return true;
}

}  // namespace noisewav
