#!/usr/bin/env bash
# Reads what generate_wintest left in DIR with ffprobe and ffmpeg, which share
# nothing with the program:
#  - each AVI of avi.manifest ("name rate samples audio-bytes cursor-x
#    cursor-y"): raw 16-bit frames at that rate, that many samples, all
#    decodable, the side file's sound bytes in its audio stream, and frame 0
#    equal to name.ppm (the recording's frame 0) outside a box around the
#    cursor;
#  - the MP3 sound of the EXE written with packing 5: decoded by ffmpeg to
#    the side file's length (check_direct_mp3.sh, program_mp3.txt).
# Usage: check_generate.sh DIR
set -uo pipefail
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
[ -s "$dir/avi.manifest" ] || { echo "no avi.manifest in $dir"; exit 1; }
status=0
while read -r name rate samples audio cx cy; do
  f=$dir/$name.avi
  v=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,r_frame_rate,nb_frames,width,height \
    -of default=noprint_wrappers=1 "$f" </dev/null)
  codec=$(sed -n 's/^codec_name=//p' <<<"$v")
  got_rate=$(sed -n 's/^r_frame_rate=//p' <<<"$v")
  frames=$(sed -n 's/^nb_frames=//p' <<<"$v")
  w=$(sed -n 's/^width=//p' <<<"$v") h=$(sed -n 's/^height=//p' <<<"$v")
  decoded=$(ffmpeg -nostdin -v error -i "$f" -map 0:v:0 -f rawvideo -pix_fmt rgb24 - 2>/dev/null | wc -c)
  decoded=$((decoded / (w * h * 3)))
  a=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$f" </dev/null)
  raw=${a#pcm_}; raw=${raw%le}; [ "$raw" = u8 ] || raw=${raw}le
  bytes=$(ffmpeg -nostdin -v error -i "$f" -map 0:a:0 -c:a copy -f "$raw" - 2>/dev/null | wc -c)
  if [ "$codec" = rawvideo ] && [ "$got_rate" = "$rate/1" ] && [ "$frames" = "$samples" ] &&
     [ "$decoded" = "$samples" ] && [ "$bytes" = "$audio" ]; then
    echo "ok   $name.avi: $codec, $got_rate, $frames samples, $bytes sound bytes ($a)"
  else
    echo "FAIL $name.avi: want rawvideo $rate/1 $samples samples $audio sound bytes;" \
      "got $codec $got_rate $frames ($decoded decoded) $bytes ($a)"
    status=1
  fi
  ffmpeg -nostdin -v error -i "$f" -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null |
    python3 -c '
import sys
ppm, cx, cy = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
parts = open(ppm, "rb").read().split(b"\n", 3)
w, h = map(int, parts[1].split())
want, got = parts[3], sys.stdin.buffer.read()
if len(got) != w * h * 3:
    sys.exit(f"frame 0: {len(got)} bytes for {w}x{h}")
bad = sum(1 for y in range(h) for x in range(w)
          if not (cx - 4 <= x < cx + 36 and cy - 4 <= y < cy + 36)
          and any(abs(got[(y * w + x) * 3 + c] - want[(y * w + x) * 3 + c]) > 8 for c in range(3)))
print(f"     frame 0: {bad} pixels differ from the recording outside the cursor")
sys.exit(1 if bad else 0)
' "$dir/$name.ppm" "$cx" "$cy" || status=1
done <"$dir/avi.manifest"
bash "$here/../directrun/check_direct_mp3.sh" "$dir" || status=1
exit $status
