// The hand-over of an EXE-to-WMV export between the program and the WMV
// encoder (tarvex.exe): the job file the program writes into its folder, the
// page-file mapping that carries one picture at a time, the two events, and
// the message the encoder posts to the progress window. Plain constants:
// both sides include this header, it includes nothing of either.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wmvexport {

// In the program folder. The encoder is started hidden from there.
constexpr const char* kEncoderProgram = "tarvex.exe";
constexpr const char* kJobFileName = "lsasf.set";
// The recording's sound unpacked for the encoder (job soundFlag 1), in the
// system's temporary folder: the job file names no folder for it.
constexpr const char* kSoundFileName = "vorq.wav";

// Kernel object names (the W functions take them).
// Page-file mapping, read/write: one picture as a bottom-up 16-bit DIB
// without header (rows padded to 4 bytes), or the no-change marker.
constexpr const wchar_t* kPictureMapping = L"QORVIMWMV";
// Auto-reset, signalled by the program once the mapping holds the next picture.
constexpr const wchar_t* kPictureReadyEvent = L"qorvimasfevent";
// Auto-reset, never signalled: its existence tells the encoder the job has
// ended or was cancelled. The program creates it when the progress window
// closes, then signals kPictureReadyEvent so that a waiting encoder wakes.
constexpr const wchar_t* kJobClosedEvent = L"qorvimasfclose";
// The progress window's caption, by which the encoder finds it.
constexpr const wchar_t* kProgressCaption = L"EXE转成ASF";

// At offset 0 of the mapping when the picture did not change since the one
// before: the text with its terminating NUL.
constexpr char kNoNewPicture[] = "qorvimnofr";
constexpr std::size_t kNoNewPictureSize = sizeof kNoNewPicture;
static_assert(kNoNewPictureSize == 11, "the marker is ten letters and a NUL");

// Posted by the encoder to the progress window: WM_USER + 21.
constexpr unsigned kEncoderMessage = 0x0400 + 21;
// Its wParam.
enum EncoderReport : int {
  kPictureTaken = 1,    // the encoder took the picture: the program puts the next one
  kEncodingDone = 2,    // the file is finished
  kEncodingFailed = 3,  // lParam: the position of the error
};
// An error at this position within the first frames: the system lacks the
// media player update the encoder needs.
constexpr int32_t kMissingUpdateError = 38;
constexpr int32_t kMissingUpdateFrames = 10;

// lsasf.set's layout (little-endian int32 fields after the output path) is
// with its checked writer and reader in formats/WmvJobFile.h.

}  // namespace wmvexport
