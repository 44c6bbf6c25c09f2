// Damaged inputs of every editor, as one table: each gets its message and
// leaves no output (and the input as it was).
#include <gtest/gtest.h>

#include <functional>

#include "ExeCut.h"
#include "LxCut.h"
#include "LxMerge.h"
#include "MultiExe.h"
#include "SysUtils.h"
#include "../convert/exe_scene.h"
#include "edit_fixtures.h"

namespace {

// Overwrites four bytes in place, low byte first, where put32 appends them; the damaged cases
// patch fields of a file that is already built.
void put(Bytes& b, std::size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// Replaces the text of an .lx index (its length patched).
Bytes withIndex(const Bytes& lx, const std::string& index) {
  // The last 44 bytes are the index's length and then 40 more bytes, so the index text starts at
  // end - f; everything from there is rebuilt: the new text, its length, and the same last 40
  // bytes.
  const std::size_t end = lx.size() - 44;
  const std::size_t f = std::size_t(get32(lx, end));
  Bytes b(lx.begin(), lx.begin() + long(end - f));
  b.insert(b.end(), index.begin(), index.end());
  put32(b, uint32_t(index.size()));
  b.insert(b.end(), lx.end() - 40, lx.end());
  return b;
}

}  // namespace

TEST(DamagedInputs, AMessageAndNoOutput) {
  editfix::LxRecipe r;
  const Bytes lx = editfix::lx(r);  // records at 40 ...; four lines
  const lxcheck::ParsedLx parsed = lxcheck::parseLx(lx);
  // Only the first three index lines are kept, so the case under test decides what the fourth line
  // is, or leaves it out.
  const std::string lines = parsed.frameLines[0] + "\r\n" + parsed.frameLines[1] + "\r\n" + parsed.frameLines[2] +
                            "\r\n";
  scene::Recipe sr;
  sr.frames = 6;
  sr.keyFrame = 3;
  const Bytes exe = scene::build(sr);
  const execheck::ParsedExe pe = execheck::parseExe(exe);

  struct Case {
    const char* what;
    enum Tool { Cut, Merge, ExeCutTool, Extract } tool;
    std::function<Bytes()> damaged;
  } cases[] = {
      {"no trailer", Case::Cut, [&] { return Bytes(lx.begin(), lx.end() - 1); }},
      {"an index line that is no number", Case::Cut, [&] { return withIndex(lx, lines + "4x\r\n"); }},
      {"an index line inside the header", Case::Cut, [&] { return withIndex(lx, lines + "12\r\n"); }},
      {"an index line past the records", Case::Cut,
       [&] { return withIndex(lx, lines + std::to_string(lx.size() - 100) + "\r\n"); }},
      {"fewer index lines than frames", Case::Cut, [&] { return withIndex(lx, lines); }},
      {"the index's length past the file", Case::Cut, [&] {
         Bytes b = lx;
         // An index length equal to the whole file makes end - f point before the file's first
         // byte.
         put(b, b.size() - 44, int32_t(b.size()));
         return b;
       }},
      {"the mouse list's length past the file", Case::Cut, [&] {
         Bytes b = lx;
         const std::size_t f = std::size_t(get32(b, b.size() - 44));
         // The four bytes just before the index text hold the mouse list's length.
         put(b, b.size() - 44 - f - 4, 1 << 30);
         return b;
       }},
      {"an icon length past its record", Case::Cut, [&] {
         Bytes b = lx;
         // The first record starts at 40, and its icon length is the fourth field, at 52.
         put(b, 40 + 12, 1 << 20);
         return b;
       }},
      {"an image length past the records", Case::Merge, [&] {
         Bytes b = lx;
         // The image length follows the icon bytes, which start at 56.
         const std::size_t icon = std::size_t(get32(b, 52));
         put(b, 56 + icon, 1 << 24);
         return b;
       }},
      {"a first record without its cursor block", Case::Merge, [&] {
         Bytes b = lx;
         // A flag of 0 in the first record means it has no cursor block, and the merge has no
         // earlier icon it could use in its place.
         put(b, 40, 0);
         return b;
       }},
      {"key frames out of order", Case::ExeCutTool, [&] {
         Bytes b = exe;
         // Key frame 3 is listed before key frame 2, and each offset is relative to the start of
         // the pictures.
         const std::string keys = "0\r\n160\r\n3\r\n" + std::to_string(pe.frames[3].offset - pe.pictures) +
                                  "\r\n2\r\n" + std::to_string(pe.frames[2].offset - pe.pictures) + "\r\n";
         // The key list text sits just before its own length field and the 224-byte trailer; it is
         // spliced out and replaced in the same way withIndex does it.
         const std::size_t at = b.size() - 228 - pe.frameListText.size();
         Bytes c(b.begin(), b.begin() + long(at));
         c.insert(c.end(), keys.begin(), keys.end());
         put32(c, uint32_t(keys.size()));
         c.insert(c.end(), b.end() - 224, b.end());
         return c;
       }},
      {"an image codec the program never writes", Case::ExeCutTool, [&] {
         Bytes b = exe;
         // Byte 80 of the 224-byte trailer holds the image codec; 9 is the value set here.
         put(b, b.size() - 224 + 80, 9);
         return b;
       }},
      {"a section table of 51 records", Case::Extract, [&] {
         scene::Recipe one;
         one.frames = 1;
         Bytes m = exewrite::buildMulti(Bytes(64, 'S'), {scene::build(one)}, {64});
         // Field 12 of the 68-byte multi trailer is set to 51, which the case's description calls
         // the section table's record count.
         put(m, m.size() - 68 + 12, 51);
         return m;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Bytes bad = c.damaged();
    const char* name = c.tool == Case::Cut || c.tool == Case::Merge ? "bad.lx" : "bad.exe";
    writeAll(dir.file(name), bad);
    // good.lx gives the merge its reference header and second input; play.dat serves as the player
    // stub.
    writeAll(dir.file("good.lx"), lx);
    writeAll(dir.file("play.dat"), Bytes(64, 'P'));
    editfix::Said host;
    // Starting at Done means a case whose branch never set the result fails the check below.
    EditResult result = EditResult::Done;
    AnsiString reason;
    switch (c.tool) {
      case Case::Cut: result = cutLxRecording(dir.path(name), 0, 3, dir.path("out"), host); break;
      case Case::Merge: {
        LxHeader h;
        readLxHeaderFile(dir.path("good.lx"), h);
        // The damaged one first: its first icon stands in for missing cursors.
        result = mergeLxRecordings({dir.path(name), dir.path("good.lx")}, h, dir.path("out"), host);
        break;
      }
      case Case::ExeCutTool: {
        ExeCutRequest q;
        q.source = dir.path(name);
        q.head = 1;
        q.tail = 4;
        q.target = dir.path("out");
        q.stubPath = dir.path("play.dat");
        result = cutExeRecording(q, host);
        break;
      }
      case Case::Extract: {
        const int r = extractExeSection(dir.path(name), 0, dir.path("out"), dir.path("play.dat"), ExeTrailer(), reason);
        result = r == 1 ? EditResult::Done : EditResult::Failed;
        // The extractor returns its reason rather than telling the host, so the reason is added to
        // host.said and the same message check applies to every case.
        host.said.push_back(reason.str());
        break;
      }
    }
    EXPECT_EQ(result, EditResult::Failed);
    const std::string damaged = c.tool == Case::Cut || c.tool == Case::Merge ? "此LX文件格式不能识别," : "此EXE文件格式不能识别,";
    // Exactly one message is expected: the fixed text for the file's kind followed by the damaged
    // file's name.
    EXPECT_EQ(host.said, std::vector<std::string>{damaged + dir.file(name)});
    EXPECT_FALSE(FileExists(dir.path("out")));
    // The damaged input must be left byte for byte as it was written.
    EXPECT_EQ(readAll(dir.file(name)), bad);
  }
}
