#!/usr/bin/env bash
# Decodes the AVI recordings that captions_wintest left with ffmpeg, which
# shares nothing with the writer, and checks the date/time box on every frame:
# the strip of the box left of its text (the text starts 5 pixels in) and the
# box's last row (below the text) are the box's lime, and the text's blue ink
# is inside the box.
# Usage: check_caption_avi.sh DIR  (DIR/captions.boxes, lines "file left top right bottom")
set -uo pipefail
dir=$1
[ -s "$dir/captions.boxes" ] || { echo "no captions.boxes in $dir"; exit 1; }
pass=0 fail=0
while read -r file left top right bottom; do
  f=$dir/$file
  size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$f" </dev/null)
  if out=$(ffmpeg -nostdin -v error -i "$f" -map 0:v:0 -f rawvideo -pix_fmt rgb24 - 2>/dev/null |
    python3 -c "
import sys
w, h = map(int, '$size'.split(','))
l, t, r, b = $left, $top, $right, $bottom
data = sys.stdin.buffer.read()
n = len(data) // (w * h * 3)
if n == 0: print('no frames'); sys.exit(1)
def px(f, x, y):
    i = (f * w * h + y * w + x) * 3
    return data[i], data[i + 1], data[i + 2]
lime = lambda c: c[0] < 24 and c[1] > 231 and c[2] < 24
blue = lambda c: c[0] < 40 and c[1] < 40 and c[2] > 215
for f in range(n):
    strip = [(x, y) for y in range(t, b) for x in range(l, l + 4)] + [(x, b - 1) for x in range(l, r)]
    bad = [p for p in strip if not lime(px(f, *p))]
    if bad: print('frame %d: (%d, %d) is %02x%02x%02x, not the box colour' % ((f,) + bad[0] + px(f, *bad[0]))); sys.exit(1)
    ink = sum(blue(px(f, x, y)) for y in range(t, b) for x in range(l, r))
    if ink < 20: print('frame %d: no text in the box' % f); sys.exit(1)
print('%d frames, box %dx%d at (%d, %d)' % (n, r - l, b - t, l, t))
"); then
    pass=$((pass + 1)); echo "ok   $file: $out"
  else
    fail=$((fail + 1)); echo "FAIL $file: $out"
  fi
done <"$dir/captions.boxes"
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ] && [ "$pass" -gt 0 ]
