// What the editors' fuzz targets share: the checkers report through
// GoogleTest, which there runs no test, so their findings are the run's
// ad-hoc results and a finding aborts; a file that must not be there
// aborts too.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_files.h"

namespace editfuzz {

inline void abortOnFindings() {
  const ::testing::TestResult& r = ::testing::UnitTest::GetInstance()->ad_hoc_test_result();
  if (!r.Failed()) return;
  for (int i = 0; i < r.total_part_count(); ++i)
    if (r.GetTestPartResult(i).failed()) std::fprintf(stderr, "checker: %s\n", r.GetTestPartResult(i).message());
  std::abort();
}

inline void abortIf(bool fault, const char* what) {
  if (!fault) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace editfuzz
