// The encoder core reads only the picture it is given: each source picture
// here ends where an inaccessible page begins, so a read past its end
// faults. Pictures of 16, 24 and 32 bits at the source size, scaled down and
// up, odd sizes, both presets, and a picture on the direct recording's
// 1024 x 768 at 16 bits, which fills its pages exactly. And a picture
// converted while the last one waits to be encoded, as the EXE-to-WMV
// encoder does on two threads, gives the file one picture at a time gives.
// Windows (Wine).
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "WmvEncoder.h"

namespace {

using namespace wmvcore;

// A bottom-up picture of bytes bytes that ends at a PAGE_NOACCESS page.
class GuardedPicture {
public:
  explicit GuardedPicture(std::size_t bytes) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const std::size_t page = si.dwPageSize;
    span_ = (bytes + page - 1) / page * page + page;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, span_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    if (base_) VirtualProtect(base_ + span_ - page, page, PAGE_NOACCESS, &old);
    bits_ = base_ ? base_ + span_ - page - bytes : nullptr;
    fill(bytes, 0);
  }
  void fill(std::size_t bytes, int seed) {
    for (std::size_t i = 0; bits_ && i < bytes; ++i) bits_[i] = uint8_t(i * 7 + i / 4096 + seed * (i / 2048));
  }
  ~GuardedPicture() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
  }
  const uint8_t* bits() const { return bits_; }

private:
  uint8_t* base_ = nullptr;
  uint8_t* bits_ = nullptr;
  std::size_t span_ = 0;
};

std::string tempFile(const char* name) {
  char dir[MAX_PATH + 1] = {};
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + name;
}

TEST(WmvEncoder, ReadsNoFurtherThanThePicture) {
  struct Case {
    int w, h, bits, ow, oh;
    WmvContent content;
  } cases[] = {
      {1024, 768, 16, 1024, 768, WmvContent::Screen}, {1024, 768, 32, 1024, 768, WmvContent::Video},
      {1024, 768, 24, 512, 384, WmvContent::Screen},  {801, 601, 16, 800, 600, WmvContent::Video},
      {801, 601, 24, 400, 300, WmvContent::Screen},   {333, 222, 32, 666, 444, WmvContent::Screen},
      {1023, 767, 16, 1024, 768, WmvContent::Video},
  };
  const std::string path = tempFile("vidorra_guarded.wmv");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.bits) + " bits");
    const GuardedPicture picture(std::size_t(wmvDibRowBytes(c.w, c.bits) * c.h));
    ASSERT_NE(picture.bits(), nullptr);
    WmvVideoSettings s;
    s.sourceWidth = c.w;
    s.sourceHeight = c.h;
    s.sourceBitsPerPixel = c.bits;
    s.outputWidth = c.ow;
    s.outputHeight = c.oh;
    s.frameDuration100ns = 1000000;
    s.content = c.content;
    WmvVideoWriter writer;
    std::string why;
    ASSERT_TRUE(writer.open(path, s, why)) << why;
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(writer.addPicture(picture.bits(), i * s.frameDuration100ns, why)) << why;
    EXPECT_EQ(writer.pictures(), 3);
    ASSERT_TRUE(writer.close(why)) << why;
    DeleteFileA(path.c_str());
  }
}

std::vector<char> fileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(WmvEncoder, ConvertingAheadOfTheEncodingWritesWhatOnePictureAtATimeWrites) {
  const int w = 320, h = 240;
  const std::size_t bytes = std::size_t(wmvDibRowBytes(w, 16) * h);
  GuardedPicture pictures[4] = {GuardedPicture(bytes), GuardedPicture(bytes), GuardedPicture(bytes),
                                GuardedPicture(bytes)};
  for (int k = 0; k < 4; ++k) pictures[k].fill(bytes, k);
  WmvVideoSettings s;
  s.sourceWidth = s.outputWidth = w;
  s.sourceHeight = s.outputHeight = h;
  s.frameDuration100ns = 1000000;
  std::string why;
  const std::string one = tempFile("vidorra_one_at_a_time.wmv"), ahead = tempFile("vidorra_ahead.wmv");
  {
    WmvVideoWriter writer;
    ASSERT_TRUE(writer.open(one, s, why)) << why;
    for (int k = 0; k < 4; ++k)
      ASSERT_TRUE(writer.addPicture(pictures[k].bits(), k * s.frameDuration100ns, why)) << why;
    ASSERT_TRUE(writer.close(why)) << why;
  }
  {
    // Each picture is converted before the one before it is encoded, into
    // the slot the encoder has just had.
    WmvVideoWriter writer;
    WmvPicture slots[2];
    ASSERT_TRUE(writer.open(ahead, s, why)) << why;
    ASSERT_TRUE(writer.convert(pictures[0].bits(), slots[0], why)) << why;
    for (int k = 0; k < 4; ++k) {
      if (k + 1 < 4) ASSERT_TRUE(writer.convert(pictures[k + 1].bits(), slots[(k + 1) % 2], why)) << why;
      ASSERT_TRUE(writer.encode(slots[k % 2], k * s.frameDuration100ns, why)) << why;
    }
    EXPECT_FALSE(writer.encode(slots[1], 3 * s.frameDuration100ns, why)) << "a time out of order was taken";
    ASSERT_TRUE(writer.close(why)) << why;
  }
  const std::vector<char> a = fileBytes(one), b = fileBytes(ahead);
  EXPECT_GT(a.size(), 1000u);
  EXPECT_TRUE(a == b) << a.size() << " bytes one at a time, " << b.size() << " converted ahead";
  DeleteFileA(one.c_str());
  DeleteFileA(ahead.c_str());
}

}  // namespace
