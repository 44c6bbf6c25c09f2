#!/usr/bin/env bash
# The WMVs the WMV tools' Windows test works on, made by the Linux ffmpeg
# (which shares nothing with the helper library): WMV2 pictures at 160 x 120,
# 10 frames a second, a key frame every 10 frames, WMA2 sound. The pictures
# are encoded with a millisecond time base and a bit rate in whole KiB/s, as
# the helper library sets up its own WMV2 encoder: only then can it encode a
# cut's head that is not a key frame and go on with the copied frames.
#   a.wmv      40 frames (key frames 0, 10, 20, 30), a test pattern;
#   b.wmv      20 frames (key frames 0, 10), colour bars;
#   size.wmv   20 frames at 176 x 144: not joinable with the others;
#   long.wmv   3000 frames at 320 x 240, 25 a second, a key frame every
#              250: a cut long enough to cancel.
# Usage: make_wmv_fixtures.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
ff() { ffmpeg -nostdin -v error -y "$@"; }
wmv() {  # pictures seconds key-interval bit-rate-KiB name
  ff -f lavfi -i "$1" -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=$2" \
     -c:v wmv2 -g "$3" -b:v $(($4 * 1024)) -enc_time_base 1:1000 -fps_mode passthrough \
     -c:a wmav2 -b:a 32k -ac 1 -shortest "$5"
}
wmv "testsrc=size=160x120:rate=10:duration=4" 4 10 300 a.wmv
wmv "smptebars=size=160x120:rate=10:duration=2" 2 10 300 b.wmv
wmv "testsrc=size=176x144:rate=10:duration=2" 2 10 300 size.wmv
wmv "testsrc=size=320x240:rate=25:duration=120" 120 250 800 long.wmv
