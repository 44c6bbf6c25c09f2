// The Flash export's sound stream: the export's WAV coded as MP3 at a bit
// rate the user picks (44,100 Hz sound halved to 22,050 Hz first), cut into
// sound-stream blocks, one per movie frame, and written as the SWF maker's
// sound file. Portable: the ACM, the bit-rate dialog and the messages come
// from the caller.
#pragma once

#include "Acm.h"
#include "Host.h"
#include "SoundPackingAcm.h"
#include "System.h"

// 1 written; 0 failed after a message ("打开文件失败," or "新建文件失败," with
// the path, or the coder's own); -1 when no bit rate was chosen or the job was
// cancelled through host.progress. The WAV must be 16-bit for the encoder (the
// caller widens 8-bit sound first). No output is left unless the result is 1.
int makeFlashSound(const AnsiString& wavPath, const AnsiString& outputPath, float msPerMovieFrame, AcmApi& api,
                   BitrateChooser& chooser, FormatsHost& host);
