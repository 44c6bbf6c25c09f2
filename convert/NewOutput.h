// What every tool that writes a new file into the working folder does
// before its first byte, and what every tool that writes a new
// self-playing EXE does around it:
//
//   replaceOutputFile   the file chosen in a save dialog is deleted (once
//                       more after its attributes are set to normal); a
//                       file that stays, or one the job itself reads (the
//                       recording, its sound), is never overwritten: the
//                       caller refuses with its own text;
//   NewExeFile          the player stub copied to the output, the copy
//                       opened for update in up to 10 attempts 500 ms
//                       apart (a virus scanner may hold a new file for a
//                       moment) and the stream at its end, S; the trailer
//                       template with playerSize = S; and the output
//                       deleted unless the writer says it is complete, so
//                       no failure (the stub not copied or its copy not
//                       opened, each told in the job's own words,
//                       "failed2", "failed3", a sound or frame error, a
//                       cancel) leaves a half-written EXE behind;
//   rebaseStubOffset    a stub-relative offset of an EXE (dataStartWord, a
//                       section's bounds) moved behind a stub of another
//                       size.
//
// The EXE from an .lx recording uses it; so do the later writers of new
// EXEs (EXE to .lx and AVI, cut, merge, multi-section). Portable: the file
// system is reached through NewExeFiles, which tests replace.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes.h"
#include "ExeLayout.h"
#include "Host.h"
#include "System.h"

// True when the two names are the same file as Windows compares names:
// separators '\' and '/' alike, letters of any case alike (compared as
// UTF-16, so a CP936 trail byte is never taken for a letter).
bool sameFilePath(const AnsiString& a, const AnsiString& b);

// Clears the way for a new output at path: true when no file is there any
// more. False, touching nothing, when path names one of the job's inputs;
// false when the file there cannot be deleted even with its attributes
// set to normal.
bool replaceOutputFile(const AnsiString& path, const std::vector<AnsiString>& inputs);

// The file system as NewExeFile needs it.
class NewExeFiles {
public:
  virtual ~NewExeFiles() = default;
  // A copy of from at to, replacing what is there; false when it failed.
  virtual bool copyFile(const AnsiString& from, const AnsiString& to) = 0;
  // The file opened for reading and writing, no one else writing; null
  // when it cannot be opened now.
  virtual std::unique_ptr<TStream> openForUpdate(const AnsiString& path) = 0;
  virtual void pause(int milliseconds) = 0;
  virtual bool deleteFile(const AnsiString& path) = 0;
};
// The framework's files and a real wait.
NewExeFiles& systemNewExeFiles();

// What NewExeFile::create says when the stub cannot be copied and when the
// copy will not open; the jobs that have texts of their own put them here.
struct NewExeTexts {
  AnsiString copyFailed = "拷贝文件失败";
  AnsiString openFailed = "failed1";
};

class NewExeFile {
public:
  static constexpr int kOpenAttempts = 10;
  static constexpr int kOpenPauseMs = 500;

  explicit NewExeFile(NewExeFiles& files = systemNewExeFiles()) : files_(files) {}
  ~NewExeFile();  // an output not kept is closed and deleted
  NewExeFile(const NewExeFile&) = delete;
  NewExeFile& operator=(const NewExeFile&) = delete;

  // Copies the stub to path and opens the copy at its end. False after
  // texts.copyFailed (no copy), texts.openFailed (the copy would not open),
  // "failed2" (no seek to its end) or "failed3" (no position there); the
  // copy is then deleted.
  bool create(const AnsiString& stubPath, const AnsiString& path, FormatsHost& host,
              const NewExeTexts& texts = NewExeTexts());

  TStream& stream() { return *stream_; }
  int64_t stubSize() const { return stubSize_; }  // S
  // The main window's trailer template, written whole, with playerSize the
  // size of the stub this file really has.
  ExeTrailer trailer(const ExeTrailer& templ) const;

  // The writer is done: the file is closed and stays.
  void keep();
  // The writer failed or was cancelled: closed and deleted (also what the
  // destructor does to a file not kept).
  void discard();

private:
  NewExeFiles& files_;
  AnsiString path_;
  std::unique_ptr<TStream> stream_;
  int64_t stubSize_ = 0;
  bool created_ = false;
};

// offset as it must read behind a stub of newStub bytes when it was written
// behind one of oldStub bytes: 0 (no sound) stays 0; a positive offset moves
// by the difference, a negative one (its magnitude the offset) too, keeping
// its sign. False when the result leaves the int32 range or the offset would
// point into the new stub.
bool rebaseStubOffset(int32_t offset, int64_t oldStub, int64_t newStub, int32_t& rebased);
