// Printing the preview's frame (printPreviewFrame) into a page the test
// reads back: a memory DC with a 1000 x 800 white bitmap handed to the
// printer as the print dialog hands over a printer's DC. The picture goes
// 100 pixels in from the left, top and right, as tall as its proportions
// make it; a preview without width prints nothing. Windows (Wine).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "Commands_win.h"

namespace {

constexpr int kPageWidth = 1000, kPageHeight = 800;
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

// A white page in a memory DC, its pixels 0x00RRGGBB top-down.
struct Page {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  uint32_t* pixels = nullptr;
  Page() {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = kPageWidth;
    bi.bmiHeader.biHeight = -kPageHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels = static_cast<uint32_t*>(bits);
    for (int i = 0; i < kPageWidth * kPageHeight; ++i) pixels[i] = kWhite;
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);
  }
  // The printer deletes the DC; the bitmap is the test's.
  ~Page() { DeleteObject(bitmap); }
  uint32_t at(int x, int y) const { return pixels[y * kPageWidth + x] & 0xFFFFFF; }
};

// An 80 x 60 picture, red on its left half and blue on its right.
void TwoColours(TBitmap& picture) {
  picture.SetSize(80, 60);
  for (int y = 0; y < 60; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(picture.ScanLine(y));
    for (int x = 0; x < 80; ++x) row[x] = x < 40 ? kRed : kBlue;
  }
}

TEST(FramePrint, TheFrameGoesInsideTheMargins) {
  Page page;
  TBitmap picture;
  TwoColours(picture);
  {
    TPrinter printer;
    printer.SetDC(page.dc);
    EXPECT_EQ(printer.PageWidth(), kPageWidth);
    // A 640 x 480 preview: (1000 - 200) * 480 / 640 + 100 = 700.
    ASSERT_TRUE(printPreviewFrame(printer, picture, 640, 480));
    EXPECT_EQ(printer.Title, AnsiString("Vidorra"));
    EXPECT_FALSE(printer.Printing());
  }
  struct Probe {
    int x, y;
    uint32_t colour;
  };
  const Probe probes[] = {
      {300, 400, kRed},  {700, 400, kBlue},  {105, 105, kRed},   {894, 694, kBlue},   // inside
      {95, 400, kWhite}, {905, 400, kWhite}, {500, 95, kWhite},  {500, 705, kWhite},  // the margins
      {50, 50, kWhite},  {950, 750, kWhite},
  };
  for (const Probe& p : probes) EXPECT_EQ(page.at(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST(FramePrint, APreviewWithoutWidthPrintsNothing) {
  Page page;
  TBitmap picture;
  TwoColours(picture);
  {
    TPrinter printer;
    printer.SetDC(page.dc);
    EXPECT_FALSE(printPreviewFrame(printer, picture, 0, 480));
    EXPECT_FALSE(printer.Printing());
  }
  for (int y = 0; y < kPageHeight; y += 7)
    for (int x = 0; x < kPageWidth; x += 7) ASSERT_EQ(page.at(x, y), kWhite) << x << "," << y;
}

}  // namespace
