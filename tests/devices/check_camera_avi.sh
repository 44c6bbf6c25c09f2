#!/usr/bin/env bash
# Reads the camera's direct AVI that devices_wintest left with ffprobe and
# ffmpeg, which share nothing with the writer: an uncompressed 64 x 48 video
# stream of 1/10 s frames with as many frames as the recording's positions,
# whose first picture is the first fed frame as converted (blue, green and
# red of each pixel; the fourth byte is no colour).
# Usage: check_camera_avi.sh DIR  (DIR/camera.avi, camera.frames, camera_first.bgra)
set -uo pipefail
dir=$1
f=$dir/camera.avi
[ -f "$f" ] && [ -f "$dir/camera.frames" ] || { echo "no camera recording in $dir"; exit 1; }
vals=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height,time_base,nb_frames \
  -of default=noprint_wrappers=1 "$f" </dev/null)
echo "$vals"
want=$(tr -d '\r\n ' <"$dir/camera.frames")
grep -qx "codec_name=rawvideo" <<<"$vals" && grep -qx "width=64" <<<"$vals" && grep -qx "height=48" <<<"$vals" &&
  grep -qx "time_base=1/10" <<<"$vals" && grep -qx "nb_frames=$want" <<<"$vals" ||
  { echo "the stream is not the camera's recording of $want frames"; exit 1; }
ffmpeg -nostdin -v error -i "$f" -frames:v 1 -f rawvideo -pix_fmt bgra "$dir/camera_decoded.bgra" -y </dev/null ||
  { echo "ffmpeg could not decode it"; exit 1; }
python3 - "$dir/camera_decoded.bgra" "$dir/camera_first.bgra" <<'PY'
import sys
a, b = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
bad = sum(1 for i in range(0, len(b), 4) if a[i:i + 3] != b[i:i + 3]) if len(a) == len(b) else -1
print("first picture: %s" % ("as fed" if bad == 0 else "%d pixels differ (sizes %d, %d)" % (bad, len(a), len(b))))
sys.exit(0 if bad == 0 else 1)
PY
