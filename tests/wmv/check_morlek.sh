#!/usr/bin/env bash
# Reads what morlek_wintest made through morlek.dll with ffprobe and ffmpeg,
# which share nothing with it: each file has one WMV2 and one WMA2 stream,
# the frame count and the duration the test expects, sound whose decoded
# sample count is the WAV's span within two WMA frames per joint, and key
# frames where the library's reader said they are; a recording whose WAV
# could not be read has its frames and no sound stream.
# Usage: check_morlek.sh OUT (OUT/manifest.txt: NAME FRAMES SAMPLES JOINTS,
# "keys NAME i,j,..." and "silent NAME FRAMES" lines)
set -uo pipefail
out=$1
pass=0 fail=0
report() { if [ "$1" = ok ]; then pass=$((pass + 1)); echo "ok   $2"; else fail=$((fail + 1)); echo "FAIL $2"; fi; }
codec() { ffprobe -v error -select_streams "$2" -show_entries stream=codec_name -of csv=p=0 "$1" | head -1; }
wma_frame=1024  # samples per WMA2 frame at 22050 Hz

[ -s "$out/manifest.txt" ] || { echo "FAIL no manifest in $out"; exit 1; }
while read -r name a b c <&3; do
  if [ "$name" = keys ]; then
    got=$(ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 "$out/$a" |
      awk '/K/ {printf "%d,", NR - 1}')
    if [ "$got" = "$b" ]; then report ok "$a: key frames $got"; else report FAIL "$a: key frames $got, the reader said $b"; fi
    continue
  fi
  if [ "$name" = silent ]; then
    n=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$out/$a")
    [ "$n" = "$b" ] && report ok "$a: $n frames" || report FAIL "$a: $n frames, not $b"
    [ -z "$(codec "$out/$a" a)" ] && report ok "$a: no sound" || report FAIL "$a: sound $(codec "$out/$a" a)"
    continue
  fi
  f=$out/$name frames=$a samples=$b joints=$c
  [ "$(codec "$f" v)" = wmv2 ] && report ok "$name: WMV2 video" || report FAIL "$name: video is $(codec "$f" v)"
  [ "$(codec "$f" a)" = wmav2 ] && report ok "$name: WMA2 sound" || report FAIL "$name: sound is $(codec "$f" a)"
  n=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$f")
  [ "$n" = "$frames" ] && report ok "$name: $n frames" || report FAIL "$name: $n frames, not $frames"
  d=$(ffprobe -v error -select_streams v -show_entries stream=duration -of csv=p=0 "$f")
  if awk -v d="$d" -v n="$frames" 'BEGIN { exit !(d + 0 >= n * 0.1 - 0.2 && d + 0 <= n * 0.1 + 0.2) }'; then
    report ok "$name: video lasts ${d}s"
  else
    report FAIL "$name: video lasts ${d}s, not $(awk -v n="$frames" 'BEGIN { print n * 0.1 }')s"
  fi
  s=$(( $(ffmpeg -nostdin -v error -i "$f" -map 0:a -ac 1 -f s16le - | wc -c) / 2 ))
  off=$((s > samples ? s - samples : samples - s))
  if [ "$off" -le $((2 * wma_frame * joints)) ]; then
    report ok "$name: $s samples of sound ($samples expected)"
  else
    report FAIL "$name: $s samples of sound, not $samples within $((2 * joints)) WMA frames"
  fi
done 3< "$out/manifest.txt"
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
