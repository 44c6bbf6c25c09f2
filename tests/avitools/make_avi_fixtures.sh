#!/usr/bin/env bash
# The AVIs the AVI tools' Windows test works on, made by the Linux ffmpeg
# (which shares nothing with the tools): MS Video 1 pictures at 160 x 120.
#   m1.avi     20 frames at 10/s, 1.5 s of PCM (shorter than its pictures);
#   m2.avi     20 frames at 10/s, 2 s of PCM, another picture;
#   msize.avi  176 x 144;  mrate.avi 15/s;  mnone.avi no sound;
#   long.avi   1500 frames at 25/s, no sound (a join long enough to cancel);
#   cpcm.avi   20 frames, 2 s of 16-bit PCM at 22050 Hz;
#   c5.avi / c20.avi  21 frames and 2.1 s of MP3 (32 kbit/s, 4000 bytes a
#              second), its sound header rewritten as constant-rate bytes
#              with a byte rate 5 % or 20 % above the real one.
# Usage: make_avi_fixtures.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
ff() { ffmpeg -nostdin -v error -y "$@"; }
pic() { echo "testsrc=size=$1:rate=$2:duration=2"; }
tone() { echo "sine=frequency=$1:sample_rate=$2:duration=$3"; }
ff -f lavfi -i "$(pic 160x120 10)" -f lavfi -i "$(tone 440 8000 1.5)" -c:v msvideo1 -c:a pcm_s16le -ac 1 m1.avi
ff -f lavfi -i "smptebars=size=160x120:rate=10:duration=2" -f lavfi -i "$(tone 880 8000 2)" -c:v msvideo1 -c:a pcm_s16le -ac 1 m2.avi
ff -f lavfi -i "$(pic 176x144 10)" -f lavfi -i "$(tone 440 8000 2)" -c:v msvideo1 -c:a pcm_s16le -ac 1 msize.avi
ff -f lavfi -i "$(pic 160x120 15)" -f lavfi -i "$(tone 440 8000 2)" -c:v msvideo1 -c:a pcm_s16le -ac 1 mrate.avi
ff -f lavfi -i "$(pic 160x120 10)" -c:v msvideo1 mnone.avi
ff -f lavfi -i "testsrc=size=160x120:rate=25:duration=60" -c:v msvideo1 long.avi
ff -f lavfi -i "$(pic 160x120 10)" -f lavfi -i "$(tone 440 22050 2)" -c:v msvideo1 -c:a pcm_s16le -ac 1 cpcm.avi
ff -f lavfi -i "$(pic 160x120 10)" -f lavfi -i "$(tone 440 22050 2.1)" -c:v msvideo1 -c:a libmp3lame -b:a 32k -ac 1 mp3.avi
python3 - mp3.avi <<'PY'
import struct, sys
src = open(sys.argv[1], 'rb').read()
for name, factor in (("c5.avi", 1.05), ("c20.avi", 1.20)):
    b = bytearray(src)
    auds = b.find(b'strh') ; auds = b.find(b'strh', auds + 4)
    assert b[auds + 8:auds + 12] == b'auds'
    movi = b.find(b'movi')
    total, at = 0, movi + 4
    while at + 8 <= len(b) and b[at:at + 4] != b'idx1':
        tag, size = b[at:at + 4], struct.unpack_from('<I', b, at + 4)[0]
        if tag == b'01wb':
            total += size
        at += 8 + size + (size & 1)
    avg = round(4000 * factor)
    h = auds + 8  # the stream header's fields
    struct.pack_into('<I', b, h + 20, 1)        # dwScale
    struct.pack_into('<I', b, h + 24, avg)      # dwRate
    struct.pack_into('<I', b, h + 32, total)    # dwLength in bytes
    struct.pack_into('<I', b, h + 44, 1)        # dwSampleSize
    f = b.find(b'strf', auds) + 8
    struct.pack_into('<I', b, f + 8, avg)       # nAvgBytesPerSec
    struct.pack_into('<H', b, f + 12, 1)        # nBlockAlign
    open(name, 'wb').write(b)
PY
rm mp3.avi
