// The sound of a self-playing EXE recording written out as a WAV file for
// the tools that turn the recording into something else (AVI, .lx, and the
// later exports): the SoundTrackBlock unpacked (formats/SoundTrack, every
// length checked against the block) and the WAV then fitted to the
// recording's playing time, frameCount x msPerFrame, so that picture and
// sound end together (recorder/SoundFitting: cut, or padded with the
// silence level, to an even length). A WAV that could not be unpacked is
// never left behind. Portable.
#pragma once

#include "ByteSource.h"
#include "Classes.h"
#include "ExeContainer.h"
#include "Host.h"
#include "System.h"

// The source stands at the first byte of the block (the caller read
// dataStartWord and, when negative, sought to its negation); packing is the
// recording's soundCodec. 1 written and fitted (also when the fitting found
// nothing to change or no playing time); -1 after a message ("failed2", the
// block's own, or "不支持的声音压缩方式" for a packing that is not unpacked
// here), no file left. The source is left after the block.
int unpackExeSoundTrack(const AnsiString& wavPath, TStream& source, int packing, FormatsHost& host);

// The same for a recording opened with ExeRecording (its block's bounds
// known): 0 when it has no sound (no file written), else as above.
int unpackRecordingSound(ByteSource& src, const ExeRecording& recording, const AnsiString& wavPath,
                         FormatsHost& host);
