#!/usr/bin/env bash
# Reads the videos wmv_export_wintest made through the program and its
# encoder with ffprobe, which shares nothing with either: each has one
# wmv2 video stream of the size chosen, holding the recording's frame count
# times the multiplier, lasting as long as those frames within one frame,
# and a wmav2 sound stream exactly where the recording had sound.
# Usage: check_wmv_export.sh OUT (OUT/manifest.txt: NAME FRAMES US-PER-FRAME SOUND WIDTH HEIGHT)
set -uo pipefail
out=$1
pass=0 fail=0
report() { if [ "$1" = ok ]; then pass=$((pass + 1)); echo "ok   $2"; else fail=$((fail + 1)); echo "FAIL $2"; fi; }
probe() { ffprobe -v error -select_streams "$2" -show_entries "$3" -of csv=p=0 "$1" | head -1; }

[ -s "$out/manifest.txt" ] || { echo "FAIL no manifest in $out"; exit 1; }
while read -r name frames us sound width height; do
  f=$out/$name
  codec=$(probe "$f" v:0 stream=codec_name)
  if [ "$codec" = wmv2 ]; then report ok "$name: wmv2 video"; else report FAIL "$name: video codec '$codec', not wmv2"; fi
  size=$(probe "$f" v:0 stream=width,height)
  if [ "$size" = "$width,$height" ]; then report ok "$name: $size"; else report FAIL "$name: size $size, not $width,$height"; fi
  n=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$f")
  if [ "$n" = "$frames" ]; then report ok "$name: $n frames"; else report FAIL "$name: $n frames, not $frames"; fi
  # The last frame's end: its time stamp plus its duration, in microseconds.
  end=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,duration_time -of csv=p=0 "$f" |
    awk -F, '{ e = ($1 + $2) * 1000000; if (e > m) m = e } END { printf "%d", m }')
  want=$((frames * us))
  if [ $((end > want ? end - want : want - end)) -le "$us" ]; then
    report ok "$name: lasts ${end} us (${want} us)"
  else
    report FAIL "$name: lasts ${end} us, not ${want} us within one frame"
  fi
  a=$(probe "$f" a:0 stream=codec_name)
  if [ "$sound" = 1 ] && [ "$a" = wmav2 ]; then
    report ok "$name: wmav2 sound"
  elif [ "$sound" = 0 ] && [ -z "$a" ]; then
    report ok "$name: no sound stream"
  else
    report FAIL "$name: sound stream '$a' where sound is $sound"
  fi
done <"$out/manifest.txt"
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ] && [ "$pass" -gt 0 ]
