#!/usr/bin/env bash
# Reads the direct-WMV recordings that direct_wmv_wintest left with ffprobe
# and ffmpeg, which share nothing with the writer: WMV2 video and WMA2
# sound; a duration within one frame of frames x ms; as many sound samples
# as the sound fitted to the frames (22050 a second) within two WMA frames;
# the date/time caption's lime box as tall in a picture reduced to 1/2
# as in the full-size one (its font was doubled before the reduction); the
# picture's size where one is given; and the grey square of RGB 7,7,7 still
# grey where it is (a picture taken at 16 bits would have made it black).
# Usage: check_direct_wmv.sh DIR  (DIR/wmv.manifest, lines
# "file ms reduction size square": size WxH or "-", square x,y,side or "-")
set -uo pipefail
dir=$1
[ -s "$dir/wmv.manifest" ] || { echo "FAIL no manifest in $dir"; exit 1; }
pass=0 fail=0
report() { if [ "$1" = ok ]; then pass=$((pass + 1)); echo "ok   $2"; else fail=$((fail + 1)); echo "FAIL $2"; fi; }
codec() { ffprobe -v error -select_streams "$2" -show_entries stream=codec_name -of csv=p=0 "$1" | head -1; }
# Height of the lime box in frame 10 (pixels with green high, red and blue low).
boxHeight() {
  local wh w h
  wh=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 "$1")
  w=${wh%,*} h=${wh#*,}
  ffmpeg -nostdin -v error -i "$1" -vf "select=eq(n\,10)" -frames:v 1 -f rawvideo -pix_fmt rgb24 - |
    python3 -c "
import sys
w, h = $w, $h
d = sys.stdin.buffer.read()
rows = [y for y in range(h) if any(d[3*(y*w+x)+1] > 180 and d[3*(y*w+x)] < 90 and d[3*(y*w+x)+2] < 90 for x in range(min(w, 400)))]
print(rows[-1] - rows[0] + 1 if rows else 0)"
}
# Mean red, green and blue (0-255, one decimal) of the square x,y,side in frame 10.
squareMean() {
  local x y side
  IFS=, read -r x y side <<< "$2"
  ffmpeg -nostdin -v error -i "$1" -vf "select=eq(n\,10),crop=$side:$side:$x:$y" -frames:v 1 -f rawvideo -pix_fmt rgb24 - |
    python3 -c "
import sys
d = sys.stdin.buffer.read()
n = len(d) // 3
print(' '.join('%.1f' % (sum(d[c::3]) / n) for c in range(3)) if n else 'none')"
}
declare -A heights
while read -r name ms reduction size square <&3; do
  f=$dir/$name
  [ "$(codec "$f" v)" = wmv2 ] && report ok "$name: WMV2 video" || report FAIL "$name: video is $(codec "$f" v)"
  [ "$(codec "$f" a)" = wmav2 ] && report ok "$name: WMA2 sound" || report FAIL "$name: sound is $(codec "$f" a)"
  n=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$f")
  if [ "${n:-0}" -ge 25 ] && [ "${n:-0}" -le 75 ]; then report ok "$name: $n frames"; else report FAIL "$name: $n frames for 10 s"; fi
  d=$(ffprobe -v error -select_streams v -show_entries stream=duration -of csv=p=0 "$f")
  if awk -v d="$d" -v n="$n" -v ms="$ms" 'BEGIN { t = n * ms / 1000; exit !(d + 0 >= t - ms / 1000 && d + 0 <= t + ms / 1000) }'; then
    report ok "$name: lasts ${d}s for $n frames"
  else
    report FAIL "$name: lasts ${d}s, not $n x ${ms} ms"
  fi
  want=$((n * ms * 22050 / 1000))
  s=$(( $(ffmpeg -nostdin -v error -i "$f" -map 0:a -ac 1 -f s16le - | wc -c) / 2 ))
  off=$((s > want ? s - want : want - s))
  [ "$off" -le 2048 ] && report ok "$name: $s sound samples ($want fitted)" || report FAIL "$name: $s sound samples, not $want within two WMA frames"
  if [ "${size:--}" != - ]; then
    got=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=s=x:p=0 "$f")
    [ "$got" = "$size" ] && report ok "$name: $got pictures" || report FAIL "$name: $got pictures, not $size"
  else
    heights[$reduction]=$(boxHeight "$f")
  fi
  if [ "${square:--}" != - ]; then
    mean=$(squareMean "$f" "$square")
    if awk -v m="$mean" 'BEGIN { n = split(m, c, " "); if (n != 3) exit 1; for (i = 1; i <= 3; i++) if (c[i] < 3 || c[i] > 12) exit 1 }'; then
      report ok "$name: the grey square is $mean (true colour)"
    else
      report FAIL "$name: the grey square is $mean, not about 7 7 7 (pictures not taken in true colour)"
    fi
  fi
done 3< "$dir/wmv.manifest"
full=${heights[1]:-0} half=${heights[2]:-0}
if [ "$full" -gt 0 ] && [ $((half * 4)) -ge $((full * 3)) ] && [ $((half * 4)) -le $((full * 5)) ]; then
  report ok "the caption box is $half rows at 1/2 and $full at full size"
else
  report FAIL "the caption box is $half rows at 1/2 and $full at full size (a caption not grown would be about half)"
fi
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
