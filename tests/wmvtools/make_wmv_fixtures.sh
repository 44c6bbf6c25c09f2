#!/usr/bin/env bash
# The WMVs the WMV tools' Windows test works on, made by the Linux ffmpeg
# (which shares nothing with the helper library): WMV2 pictures at 160 x 120,
# 10 frames a second, a key frame every 10 frames, WMA2 sound.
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
wmv() { ff -f lavfi -i "$1" -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=$2" \
           -c:v wmv2 -g 10 -b:v 300k -c:a wmav2 -b:a 32k -ac 1 -shortest "$3"; }
wmv "testsrc=size=160x120:rate=10:duration=4" 4 a.wmv
wmv "smptebars=size=160x120:rate=10:duration=2" 2 b.wmv
wmv "testsrc=size=176x144:rate=10:duration=2" 2 size.wmv
ff -f lavfi -i "testsrc=size=320x240:rate=25:duration=120" -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=120" \
   -c:v wmv2 -g 250 -b:v 800k -c:a wmav2 -b:a 32k -ac 1 -shortest long.wmv
