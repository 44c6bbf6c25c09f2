#!/usr/bin/env bash
# Reads the AVIs that exe_tools_wintest made from EXE recordings with
# ffprobe and ffmpeg, which share nothing with the writer: the stream's rate
# and number of samples, every decoded picture against the pictures the
# test worked out from the recording (outside the caption's corner, where
# only the caption's text must show), and the sound stream's bytes against
# the fitted WAV.
# Usage: check_exe_avi.sh DIR
#   DIR/*.manifest: "name rate samples width height wav|- captionbox|-"
#     (rate as ffprobe reduces it, e.g. 1500/33; captionbox "x y w h")
#   DIR/name.expect: the samples as 24-bit RGB, rows top first
set -uo pipefail
dir=$1
manifests=$(ls "$dir"/*.manifest 2>/dev/null)
[ -n "$manifests" ] || { echo "no manifest in $dir"; exit 1; }
pass=0 fail=0
report() { if [ "$1" = ok ]; then pass=$((pass + 1)); echo "ok   $2"; else fail=$((fail + 1)); echo "FAIL $2"; fi; }
while read -r name rate samples width height wav bx by bw bh; do
  f=$dir/$name.avi
  v=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate,nb_frames,width,height \
    -of default=noprint_wrappers=1 "$f" </dev/null)
  got_rate=$(sed -n 's/^r_frame_rate=//p' <<<"$v")
  got_frames=$(sed -n 's/^nb_frames=//p' <<<"$v")
  got_size=$(sed -n 's/^width=//p' <<<"$v")x$(sed -n 's/^height=//p' <<<"$v")
  if [ "$got_rate" = "$rate" ] && [ "$got_frames" = "$samples" ] && [ "$got_size" = "${width}x${height}" ]; then
    report ok "$name: $rate samples a second, $samples samples of ${width}x${height}"
  else
    report FAIL "$name: want $rate $samples ${width}x${height}; got $got_rate $got_frames $got_size"
  fi
  pictures=$(ffmpeg -nostdin -v error -i "$f" -map 0:v:0 -f rawvideo -pix_fmt rgb24 - 2>/dev/null |
    python3 -c '
import sys
expect = open(sys.argv[1], "rb").read()
w, h, n = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
box = None if sys.argv[5] == "-" else tuple(map(int, sys.argv[5:9]))
data = sys.stdin.buffer.read()
size = w * h * 3
bad = []
if len(data) != n * size:
    bad.append(f"{len(data) // size} pictures decoded")
for i in range(min(n, len(data) // size)):
    got, want = data[i * size:(i + 1) * size], expect[i * size:(i + 1) * size]
    text = 0
    wrong = None
    for y in range(h):
        for x in range(w):
            p, q = got[(y * w + x) * 3:(y * w + x) * 3 + 3], want[(y * w + x) * 3:(y * w + x) * 3 + 3]
            same = all(abs(p[k] - q[k]) <= 8 for k in range(3))
            if box and box[0] <= x < box[0] + box[2] and box[1] <= y < box[1] + box[3]:
                text += not same
            elif not same and not wrong:
                wrong = f"sample {i} pixel ({x},{y}) is {tuple(p)}, want {tuple(q)}"
    if wrong:
        bad.append(wrong)
    if box and text < 5:
        bad.append(f"sample {i}: no caption")
print("; ".join(bad[:4]))
' "$dir/$name.expect" "$width" "$height" "$samples" "$bx" ${by:-} ${bw:-} ${bh:-})
  if [ -z "$pictures" ]; then
    with=""; [ "$bx" != - ] && with=", the caption in its corner"
    report ok "$name: every sample as the recording's replay with its cursor$with"
  else
    report FAIL "$name: $pictures"
  fi
  a=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$f" </dev/null)
  if [ "$wav" = - ]; then
    if [ -z "$a" ]; then report ok "$name: no sound stream"; else report FAIL "$name: a sound stream ($a)"; fi
    continue
  fi
  raw=${a#pcm_}; raw=${raw%le}; [ "$raw" = u8 ] || raw=${raw}le
  want=$(tail -c +45 "$dir/$wav" | md5sum)
  got=$(ffmpeg -nostdin -v error -i "$f" -map 0:a:0 -c:a copy -f "$raw" - 2>/dev/null | md5sum)
  n=$(($(stat -c %s "$dir/$wav") - 44))
  if [ -n "$a" ] && [ "$want" = "$got" ]; then
    report ok "$name: sound $a, the $n bytes of the fitted WAV"
  else
    report FAIL "$name: sound '$a' differs from the fitted WAV's $n bytes"
  fi
done < <(cat $manifests)
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
