#!/usr/bin/env bash
# Reads the movies flash_export_wintest made through the program and its SWF
# maker with ffprobe and ffmpeg, which share nothing with either: each has
# one Screen Video stream of the expected frame count that decodes byte for
# byte to the recording's pictures (NAME.swf.bgr, held for the expansion),
# and the MP3 stream, where there is one, decodes to the samples its blocks
# declare.
# Usage: check_flash_export.sh OUT (with OUT/manifest.txt: NAME FRAMES MP3-SAMPLES)
set -uo pipefail
out=$1
pass=0 fail=0
report() { if [ "$1" = ok ]; then pass=$((pass + 1)); echo "ok   $2"; else fail=$((fail + 1)); echo "FAIL $2"; fi; }
stream() { ffprobe -v error -show_entries stream=index,codec_name -of csv=p=0 "$1" | awk -F, -v c="$2" '$2 == c {print $1; exit}'; }

[ -s "$out/manifest.txt" ] || { echo "FAIL no manifest in $out"; exit 1; }
while read -r name frames samples; do
  f=$out/$name
  v=$(stream "$f" flashsv)
  if [ -z "$v" ]; then
    report FAIL "$name: no Screen Video stream"
    continue
  fi
  n=$(ffprobe -v error -count_frames -select_streams "$v" -show_entries stream=nb_read_frames -of csv=p=0 "$f")
  if [ "$n" = "$frames" ]; then report ok "$name: $n Screen Video frames"; else report FAIL "$name: $n Screen Video frames, not $frames"; fi
  if cmp -s <(ffmpeg -nostdin -v error -i "$f" -map "0:$v" -fps_mode passthrough -f rawvideo -pix_fmt bgr24 - 2>/dev/null) "$f.bgr"; then
    report ok "$name: the pictures decode to the recording's"
  else
    report FAIL "$name: the pictures differ from the recording's"
  fi
  a=$(stream "$f" mp3)
  if [ "$samples" -gt 0 ]; then
    got=$(( $(ffmpeg -nostdin -v error -i "$f" -map "0:$a" -f s16le -ac 1 - 2>/dev/null | wc -c) / 2 ))
    if [ -n "$a" ] && [ "$got" = "$samples" ]; then
      report ok "$name: the MP3 stream decodes to $got samples"
    else
      report FAIL "$name: the MP3 stream decodes to $got samples, its blocks declare $samples"
    fi
  elif [ -n "$a" ]; then
    report FAIL "$name: an MP3 stream where none was chosen"
  fi
done <"$out/manifest.txt"
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ] && [ "$pass" -gt 0 ]
