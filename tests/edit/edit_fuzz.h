// What the editors' fuzz targets share. The checkers report through
// GoogleTest, which there runs no test: their findings are caught per call.
// The cores copy stored records and images as they are, so an input that
// the checkers refuse may give an output they refuse too; an output is held
// to the checkers when its inputs pass them; an .lx output is walked
// whatever its inputs (mustWalkLx). A file that must not be there aborts
// whatever the input.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "edit_fixtures.h"
#include "test_files.h"

namespace editfuzz {

// True when the checks f runs find nothing; their findings are caught here
// and go nowhere else, so that a run keeps none of them. A checker that
// reads past the bytes it was given throws (Bytes::at): a finding too.
template <class F>
bool passes(F f, bool print = false) {
  ::testing::TestPartResultArray found;
  bool threw = false;
  {
    ::testing::ScopedFakeTestPartResultReporter catcher(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &found);
    try {
      f();
    } catch (const std::exception& e) {
      threw = true;
      if (print) std::fprintf(stderr, "checker: %s\n", e.what());
    }
  }
  for (int i = 0; print && i < found.size(); ++i)
    std::fprintf(stderr, "checker: %s\n", found.GetTestPartResult(i).message());
  return found.size() == 0 && !threw;
}

// Aborts when the checks f runs find anything.
template <class F>
void mustPass(F f) {
  if (!passes(f, true)) std::abort();
}

inline void abortIf(bool fault, const char* what) {
  if (!fault) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Aborts unless the .lx checker walks `lx` record by record, its index lines
// naming the records it walks: the .lx editors write the records their
// sources' lines name and nothing else, whatever lay between records in a
// fuzzed source. Let by: the one record the checker refuses and the editors
// copy as it is, a cursor block with an icon length below 0.
inline void mustWalkLx(const Bytes& lx) {
  lxcheck::ParsedLx walked;
  if (passes([&] {
        walked = lxcheck::parseLx(lx);
        editfix::lineRecords(walked);
      }))
    return;
  for (const std::string& line : walked.frameLines) {
    const std::size_t at = std::stoul(line);
    if (at + 16 <= lx.size() && get32(lx, at) == 1 && get32(lx, at + 12) < 0) return;
  }
  mustPass([&] { editfix::lineRecords(lxcheck::parseLx(lx)); });
}

}  // namespace editfuzz
