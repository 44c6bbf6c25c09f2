// A small disk for the program tests: a tmpfs of 16 MiB that the test
// mounts on the Wine machine (it runs as root there) and maps as drive Q:
// of the prefix, for the test's life; and a file of another process that
// takes all the room left on it. Without root (a machine whose kernel runs
// Wine itself, as a user) the disk is not ready and the test skips.
// Windows (Wine) only.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ProgramRun.h"

namespace program {

const std::wstring kSmallDrive = L"Q:\\";
const std::wstring kSmallDiskFiller = kSmallDrive + L"filler.bin";

struct SmallDisk {
  std::string mount = "/tmp/vidorra-small-" + std::to_string(GetCurrentProcessId());
  bool ready = false;
  SmallDisk() {
    UnixCommand(nullptr, "mkdir -p " + mount + " && mount -t tmpfs -o size=16m vidorra-small " + mount +
                             " && ln -sfn " + mount + " $WINEPREFIX/dosdevices/q:");
    ULARGE_INTEGER total{};
    ready = GetDiskFreeSpaceExW(kSmallDrive.c_str(), nullptr, &total, nullptr) && total.QuadPart <= 16u << 20 &&
            CreateDirectoryW((kSmallDrive + L"work").c_str(), nullptr);
  }
  ~SmallDisk() { UnixCommand(nullptr, "rm -f $WINEPREFIX/dosdevices/q:; umount " + mount + "; rmdir " + mount); }
};

// Another process's file that takes all the room left on the small disk.
inline void FillSmallDisk() {
  HANDLE h = CreateFileW(kSmallDiskFiller.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetFilePointer(h, 0, nullptr, FILE_END);
  std::vector<char> block(64 * 1024, 'f');
  for (DWORD n = DWORD(block.size()); n > 0; n /= 2) {
    DWORD done = 0;
    while (WriteFile(h, block.data(), n, &done, nullptr) && done == n) {
    }
  }
  CloseHandle(h);
  ULARGE_INTEGER free{};
  GetDiskFreeSpaceExW(kSmallDrive.c_str(), &free, nullptr, nullptr);
  EXPECT_LT(free.QuadPart, 4096u) << "the disk is not full";
}

}  // namespace program
