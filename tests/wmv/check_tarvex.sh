#!/usr/bin/env bash
# Reads the files tarvex_wintest had tarvex.exe write with ffprobe and
# ffmpeg, which share nothing with the encoder: a WMV2 stream of the output
# size with frameCount x multiplier pictures, lasting frameCount x msPerFrame
# within one picture, each picture the grey of its recorded frame (repeated
# for the no-change markers), and a WMA2 stream exactly when the job had
# sound, at 24 kbit/s for speech.
# Usage: check_tarvex.sh OUT
#   (OUT/manifest.txt: NAME FRAMES WIDTH HEIGHT MS MULTIPLIER SOUND-BIT-RATE LEVELS, bit rate 0 without sound)
set -uo pipefail
out=$1
pass=0 fail=0
report() { if [ "$1" = ok ]; then pass=$((pass + 1)); echo "ok   $2"; else fail=$((fail + 1)); echo "FAIL $2"; fi; }
codecs() { ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 "$1" | sort | tr '\n' ' '; }

[ -s "$out/manifest.txt" ] || { echo "FAIL no manifest in $out"; exit 1; }
while read -r name frames width height ms multiplier sound levels; do
  f=$out/$name
  want="wmv2,video "
  [ "$sound" != 0 ] && want="wmav2,audio wmv2,video "
  got=$(codecs "$f")
  if [ "$got" = "$want" ]; then report ok "$name: streams $got"; else report FAIL "$name: streams '$got', not '$want'"; fi
  if [ "$sound" = 24000 ]; then
    rate=$(ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of csv=p=0 "$f")
    if [ "$rate" = 24000 ]; then report ok "$name: speech at $rate bit/s"; else report FAIL "$name: speech at $rate bit/s, not 24000"; fi
  fi
  size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$f")
  if [ "$size" = "${width}x$height" ]; then report ok "$name: $size"; else report FAIL "$name: $size, not ${width}x$height"; fi
  n=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$f")
  if [ "$n" = "$frames" ]; then report ok "$name: $n pictures"; else report FAIL "$name: $n pictures, not $frames"; fi
  # The span of the picture times plus one picture, against the recording's length.
  span=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 "$f" |
    awk -v ms="$ms" -v m="$multiplier" 'NR == 1 {first = $1} {last = $1} END {printf "%d", (last - first) * 1000 + ms / m + 0.5}')
  length=$((frames / multiplier * ms))
  step=$((ms / multiplier + 1))
  if [ $((span - length)) -le $step ] && [ $((length - span)) -le $step ]; then
    report ok "$name: lasts $span ms for $length ms"
  else
    report FAIL "$name: lasts $span ms, not $length ms within $step ms"
  fi
  # Each picture's mean red against its recorded frame's grey (5 bits widened to 8).
  bad=$(ffmpeg -nostdin -v error -i "$f" -map 0:v:0 -fps_mode passthrough -vf scale=1:1 -pix_fmt rgb24 -f rawvideo - |
    od -An -tu1 -v | tr -s ' ' '\n' | grep -v '^$' |
    awk -v levels="$levels" -v m="$multiplier" 'BEGIN {split(levels, l, ",")}
      NR % 3 == 1 {k = int((NR - 1) / 3); v = l[int(k / m) + 1]; w = v * 8 + int(v / 4);
                   if ($1 - w > 16 || w - $1 > 16) {printf "%d:%d/%d ", k, $1, w}}
      END {if (NR != 3 * '"$frames"') printf "decoded %d of %d", NR / 3, '"$frames"'}')
  if [ -z "$bad" ]; then report ok "$name: every picture is its frame's grey"; else report FAIL "$name: pictures off (picture:got/want) $bad"; fi
done <"$out/manifest.txt"
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
