// The direct-WMV settings through set.dat: written into lines 101-106 of a
// real file by the settings file's writer (the lines read back here as plain
// text), read back unchanged, and read as the dialog's defaults from files
// that lack the lines or hold damage there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SettingsFile.h"
#include "WmvSettings.h"
#include "test_files.h"

namespace {

std::vector<std::string> fileLines(const std::string& path) {
  const Bytes b = readAll(path);
  std::vector<std::string> out;
  std::string line;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n') {
      out.push_back(line);
      line.clear();
      ++i;
    } else {
      line += char(b[i]);
    }
  }
  return out;
}

// The members in line order.
std::vector<int> members(const WmvSettings& s) {
  return {s.screenContent, s.bitRateMode, s.typedBitRate, s.sizeMode, s.typedWidth, s.typedHeight};
}

void writeLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  writeAll(path, Bytes(text.begin(), text.end()));
}

TEST(WmvSettingsFile, RoundTripThroughSetDat) {
  TempDir dir;
  const std::string path = dir.file("set.dat");
  std::vector<std::string> before(130);
  for (int i = 0; i < 130; ++i) before[std::size_t(i)] = std::to_string(i % 2);
  writeLines(path, before);

  WmvSettings s;
  s.screenContent = 0;
  s.bitRateMode = WmvSettings::typedBitRateMode;
  s.typedBitRate = 750;
  s.sizeMode = WmvSettings::typedSize;
  s.typedWidth = 720;
  s.typedHeight = 405;

  SettingsFile file;
  file.loadFromFile(path);
  int lines[kWmvSettingsLines];
  writeWmvSettingsLines(s, lines);
  file.setDirectWmvSettings(lines);
  file.saveToFile(path);

  std::vector<std::string> expected = before;
  const char* wmvLines[] = {"0", "1", "750", "2", "720", "405"};
  for (int i = 0; i < 6; ++i) expected[std::size_t(101 + i)] = wmvLines[i];
  EXPECT_EQ(fileLines(path), expected);

  SettingsFile again;
  ASSERT_TRUE(again.loadFromFile(path));
  again.directWmvSettings(lines);
  EXPECT_EQ(members(readWmvSettingsLines(lines)), (std::vector<int>{0, 1, 750, 2, 720, 405}));
}

TEST(WmvSettingsFile, MissingOrDamagedLinesReadAsTheDefaults) {
  struct Case {
    const char* name;
    std::vector<std::string> wmvLines;  // lines 101.. as the file has them
  } cases[] = {
      {"an older file that ends at line 100", {}},
      {"not numbers", {"", "abc", "1.5", "x", "400px", " "}},
      {"out of range", {"1", "5", "5000", "-1", "0", "99999"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> lines(101, "0");
    lines.insert(lines.end(), c.wmvLines.begin(), c.wmvLines.end());
    writeLines(dir.file("set.dat"), lines);
    SettingsFile file;
    file.loadFromFile(dir.path("set.dat"));
    int values[kWmvSettingsLines];
    file.directWmvSettings(values);
    const WmvSettings s = readWmvSettingsLines(values);
    // Screen content, automatic fixed rate, source size, nothing typed.
    EXPECT_EQ(members(s), (std::vector<int>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.outputSize(LxHeader{1, 1024, 768, 0, 5, 200, 0, 0, 1, 1}).width, 1024);
  }
}

}  // namespace
