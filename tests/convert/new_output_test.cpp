// The new-output conventions every writer of a new file shares: the chosen
// name cleared or refused (the job's own inputs, whatever their spelling,
// are never replaced), the player stub copied and opened in up to ten
// attempts with each failure's message and no copy left behind, the
// trailer's playerSize from the stub really copied, a file not kept
// deleted, and stub-relative offsets moved behind another stub.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "NewOutput.h"
#include "SysUtils.h"
#include "test_files.h"

namespace {

class RecordingHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override { said.push_back(text.str()); }
  std::vector<std::string> said;
};

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

TEST(NewOutput, SameFilePathIgnoresCaseAndSeparatorsButNotTrailBytes) {
  EXPECT_TRUE(sameFilePath("C:\\Work\\A.LX", "c:/work/a.lx"));
  EXPECT_FALSE(sameFilePath("C:\\work\\a.lx", "C:\\work\\a1.lx"));
  // Two characters whose trail bytes are 'A' and 'a' (0x41, 0x61).
  EXPECT_FALSE(sameFilePath("C:\\\x81\x41.lx", "C:\\\x81\x61.lx"));
}

TEST(NewOutput, ReplaceClearsTheNameOrRefusesAnInput) {
  TempDir dir;
  writeFile(dir.file("old.exe"), Bytes(10, 1));
  writeFile(dir.file("locked.exe"), Bytes(10, 2));
  std::filesystem::permissions(dir.file("locked.exe"), std::filesystem::perms::owner_read);
  writeFile(dir.file("rec.lx"), Bytes(10, 3));
  writeFile(dir.file("rec1.wav"), Bytes(10, 4));
  const std::vector<AnsiString> inputs = {dir.path("rec.lx"), AnsiString(), dir.path("rec1.wav")};
  struct Case {
    const char* name;
    bool cleared;
  } cases[] = {{"none.exe", true}, {"old.exe", true}, {"locked.exe", true}, {"rec.lx", false},
               {"REC.LX", false},  {"rec1.wav", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replaceOutputFile(dir.path(c.name), inputs), c.cleared);
    if (c.cleared) {
      EXPECT_FALSE(FileExists(dir.path(c.name)));
    }
  }
  EXPECT_EQ(readAll(dir.file("rec.lx")), Bytes(10, 3)) << "an input is never touched";
  EXPECT_EQ(readAll(dir.file("rec1.wav")), Bytes(10, 4));
}

// A file system whose copy and opening fail as told.
class FakeFiles : public NewExeFiles {
public:
  bool copyWorks = true;
  int openFailures = 0;         // attempts that fail before one works
  int64_t seekResult = 12;      // where the end seek lands; -2: it throws
  std::vector<int> pauses;
  std::vector<std::string> deleted, copied;
  int opens = 0;

  bool copyFile(const AnsiString&, const AnsiString& to) override {
    if (!copyWorks) return false;
    copied.push_back(to.str());
    return true;
  }
  std::unique_ptr<TStream> openForUpdate(const AnsiString&) override {
    ++opens;
    if (opens <= openFailures) return nullptr;
    return std::unique_ptr<TStream>(new Stream(seekResult));
  }
  void pause(int ms) override { pauses.push_back(ms); }
  bool deleteFile(const AnsiString& path) override {
    deleted.push_back(path.str());
    return true;
  }

private:
  class Stream : public TMemoryStream {
  public:
    explicit Stream(int64_t end) : end_(end) {}
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
      if (origin != soFromEnd) return TMemoryStream::Seek(offset, origin);
      if (end_ == -2) throw EStreamError("seek");
      return end_;
    }

  private:
    int64_t end_;
  };
};

TEST(NewOutput, StubCopyAndOpeningFailuresLeaveNoFile) {
  struct Case {
    const char* what;
    bool copyWorks;
    int openFailures;
    int64_t seek;
    std::vector<std::string> said;
    std::size_t pauses;
    bool deleted;
  } cases[] = {
      {"copy fails", false, 0, 12, {"拷贝文件失败"}, 0, false},
      {"never opens", true, 100, 12, {"failed1"}, 9, true},
      {"no seek to the end", true, 0, -2, {"failed2"}, 0, true},
      {"no position at the end", true, 0, -1, {"failed3"}, 0, true},
      {"an empty stub", true, 0, 0, {"failed3"}, 0, true},
      {"opens at the fourth attempt", true, 3, 12, {}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFiles files;
    files.copyWorks = c.copyWorks;
    files.openFailures = c.openFailures;
    files.seekResult = c.seek;
    RecordingHost host;
    {
      NewExeFile exe(files);
      const bool made = exe.create("play.dat", "out.exe", host);
      EXPECT_EQ(made, c.said.empty());
      EXPECT_EQ(host.said, c.said);
      EXPECT_EQ(files.pauses, std::vector<int>(c.pauses, 500));
      EXPECT_EQ(files.deleted.size(), c.deleted ? 1u : 0u);
      if (made) {
        EXPECT_EQ(exe.stubSize(), 12);
        exe.keep();
      }
    }
    EXPECT_EQ(files.deleted.size(), c.deleted ? 1u : 0u) << "a kept file stays";
  }
}

TEST(NewOutput, RealFilesStubAtTheStartTrailerTakesItsSizeAndAFileNotKeptGoes) {
  TempDir dir;
  const Bytes stub = {'M', 'Z', 9, 8, 7, 6, 5};
  writeFile(dir.file("play.dat"), stub);
  RecordingHost host;
  ExeTrailer templ;
  templ.playerSize = 99999;  // measured at start-up from another play.dat
  templ.editProtectKey = 0;
  {
    NewExeFile exe;
    ASSERT_TRUE(exe.create(dir.path("play.dat"), dir.path("kept.exe"), host));
    EXPECT_EQ(exe.stubSize(), 7);
    EXPECT_EQ(exe.trailer(templ).playerSize, 7);
    EXPECT_EQ(exe.trailer(templ).formatTag, 8);
    const uint8_t more[3] = {1, 2, 3};
    exe.stream().WriteBuffer(more, 3);
    exe.keep();
  }
  Bytes expected = stub;
  expected.insert(expected.end(), {1, 2, 3});
  EXPECT_EQ(readAll(dir.file("kept.exe")), expected);
  {
    NewExeFile exe;
    ASSERT_TRUE(exe.create(dir.path("play.dat"), dir.path("dropped.exe"), host));
    EXPECT_TRUE(FileExists(dir.path("dropped.exe")));
  }
  EXPECT_FALSE(FileExists(dir.path("dropped.exe")));
  NewExeFile missing;
  EXPECT_FALSE(missing.create(dir.path("nothing.dat"), dir.path("x.exe"), host));
  EXPECT_FALSE(FileExists(dir.path("x.exe")));
  EXPECT_EQ(host.said, std::vector<std::string>{"拷贝文件失败"});
}

TEST(NewOutput, StubOffsetsMoveWithTheStub) {
  struct Case {
    int32_t offset;
    int64_t oldStub, newStub;
    bool ok;
    int32_t rebased;
  } cases[] = {
      {0, 1000, 3000, true, 0},                  // no sound
      {1500, 1000, 3000, true, 3500},            // sound first, pictures at 1500
      {-1500, 1000, 3000, true, -3500},          // sound behind the pictures
      {3500, 3000, 1000, true, 1500},            // a smaller stub
      {500, 1000, 3000, false, 0},               // inside the old stub
      {-500, 1000, 3000, false, 0},
      {INT32_MAX - 10, 1000, 3000, false, 0},    // past the int32 range
      {-(INT32_MAX - 10), 1000, 3000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    int32_t r = 0;
    EXPECT_EQ(rebaseStubOffset(c.offset, c.oldStub, c.newStub, r), c.ok);
    if (c.ok) {
      EXPECT_EQ(r, c.rebased);
    }
  }
}

}  // namespace
