#!/usr/bin/env bash
# Reads the AVIs that lx_avi_wintest wrote from .lx recordings with ffprobe
# and ffmpeg, which share nothing with the writer: the codec, the stream's
# rate, the number of samples, every decoded picture against its ground
# colour and the 2 x 2 white cursor where the test says it stands (and the
# dark text of the caption in its corner), and the sound stream's bytes
# against the side file's samples.
# Usage: check_lx_avi.sh DIR
#   DIR/*.manifest: "name codec rate samples sound-file|- caption(0|1)"
#   DIR/name.expect: "R G B x y" per sample
# codec "stopped": a run ended early: fewer samples than the recording's, all
# decodable, and no sound stream.
set -uo pipefail
dir=$1
manifests=$(ls "$dir"/*.manifest 2>/dev/null)
[ -n "$manifests" ] || { echo "no manifest in $dir"; exit 1; }
pass=0 fail=0
report() { if [ "$1" = ok ]; then pass=$((pass + 1)); echo "ok   $2"; else fail=$((fail + 1)); echo "FAIL $2"; fi; }
while read -r name codec rate samples sound caption; do
  f=$dir/$name.avi
  v=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,r_frame_rate,nb_frames,width,height \
    -of default=noprint_wrappers=1 "$f" </dev/null)
  got_codec=$(sed -n 's/^codec_name=//p' <<<"$v")
  got_rate=$(sed -n 's/^r_frame_rate=//p' <<<"$v")
  got_frames=$(sed -n 's/^nb_frames=//p' <<<"$v")
  decoded=$(ffmpeg -nostdin -v error -i "$f" -map 0:v:0 -f rawvideo -pix_fmt rgb24 - 2>/dev/null | wc -c)
  decoded=$((decoded / (128 * 64 * 3)))
  a=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$f" </dev/null)
  audio_bytes=0
  if [ -n "$a" ]; then
    raw=${a#pcm_}; raw=${raw%le}; [ "$raw" = u8 ] || raw=${raw}le
    audio_bytes=$(ffmpeg -nostdin -v error -i "$f" -map 0:a:0 -c:a copy -f "$raw" - 2>/dev/null | wc -c)
  fi
  if [ "$codec" = stopped ]; then
    if [ "$got_rate" = "$rate/1" ] && [ "${got_frames:-0}" -ge 2 ] && [ "${got_frames:-0}" -lt "$samples" ] &&
       [ "$decoded" = "$got_frames" ] && [ -z "$a" ]; then
      report ok "$name: ended early after $got_frames of $samples samples, no sound stream"
    else
      report FAIL "$name: rate $got_rate, $got_frames samples ($decoded decoded) of $samples, sound stream '$a' of $audio_bytes bytes"
    fi
    continue
  fi
  if [ "$got_codec" = "$codec" ] && [ "$got_rate" = "$rate/1" ] && [ "$got_frames" = "$samples" ] && [ "$decoded" = "$samples" ]; then
    report ok "$name: $codec, $got_rate per second, $samples samples"
  else
    report FAIL "$name: want $codec $rate/1 $samples samples; got $got_codec $got_rate $got_frames ($decoded decoded)"
  fi
  pictures=$(ffmpeg -nostdin -v error -i "$f" -map 0:v:0 -f rawvideo -pix_fmt rgb24 - 2>/dev/null |
    python3 -c '
import sys
expect = [tuple(map(int, l.split())) for l in open(sys.argv[1]) if l.strip()]
caption = sys.argv[2] == "1"
W, H = 128, 64
data = sys.stdin.buffer.read()
bad = []
for i, (r, g, b, cx, cy) in enumerate(expect):
    frame = data[i * W * H * 3:(i + 1) * W * H * 3]
    if len(frame) < W * H * 3:
        bad.append(f"sample {i} missing"); continue
    dark = 0
    wrong = None
    for y in range(H):
        for x in range(W):
            p = frame[(y * W + x) * 3:(y * W + x) * 3 + 3]
            want = (255, 255, 255) if cx <= x < cx + 2 and cy <= y < cy + 2 else (r, g, b)
            if all(abs(p[k] - want[k]) <= 10 for k in range(3)):
                continue
            if caption and x < 60 and y >= 40:
                dark += max(p) < 80
                continue
            wrong = wrong or f"sample {i} pixel ({x},{y}) is {tuple(p)}, want {want}"
    if wrong:
        bad.append(wrong)
    if caption and dark < 5:
        bad.append(f"sample {i}: no caption")
print("; ".join(bad[:4]) if bad else "")
' "$dir/$name.expect" "$caption")
  if [ -z "$pictures" ]; then
    with=""; [ "$caption" = 1 ] && with=", the caption on every sample"
    report ok "$name: every picture and cursor as recorded$with"
  else
    report FAIL "$name: $pictures"
  fi
  if [ "$sound" = - ]; then
    if [ -z "$a" ]; then report ok "$name: no sound stream"; else report FAIL "$name: a sound stream ($a)"; fi
  else
    want=$(tail -c +45 "$dir/$sound" | md5sum)
    got=$(ffmpeg -nostdin -v error -i "$f" -map 0:a:0 -c:a copy -f "$raw" - 2>/dev/null | md5sum)
    n=$(($(stat -c %s "$dir/$sound") - 44))
    if [ "$want" = "$got" ] && [ "$audio_bytes" = "$n" ]; then
      report ok "$name: sound $a, $n bytes equal to the side file's samples"
    else
      report FAIL "$name: sound $a, $audio_bytes bytes, want the side file's $n"
    fi
  fi
done < <(cat $manifests)
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
