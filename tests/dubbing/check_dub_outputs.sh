#!/usr/bin/env bash
# Reads what dub_forms_wintest left with ffprobe and ffmpeg, which share
# nothing with the program:
#  - the MP3 sound of the dubbed EXE decodes to the imported WAV's length
#    (after the codec delay of 576 + 529 samples, plus less than two frames
#    of padding) and is loud;
#  - each dubbed AVI has the source's video packets, hash for hash, and one
#    audio stream: the imported WAV's samples byte for byte, or the recorded
#    tone (loud) when the test fed the wave-in device.
# Usage: check_dub_outputs.sh OUT FIXTURES
set -uo pipefail
out=$1 fixtures=$2
pass=0 fail=0
verdict() {
  if [ "$1" = ok ]; then pass=$((pass + 1)); echo "ok   $2"; else fail=$((fail + 1)); echo "FAIL $2: $1"; fi
}
packets() {
  ffmpeg -nostdin -v error -i "$1" -map 0:v -c copy -f framemd5 - 2>&1 | grep -v '^#' | awk -F, '{print $3, $4, $6}'
}

# MP3
if [ -s "$out/dubbed_mp3.txt" ]; then
  read -r file rate samples <"$out/dubbed_mp3.txt"
  v=$(ffmpeg -nostdin -v error -f mp3 -i "$out/$file" -f s16le -acodec pcm_s16le -ac 1 - 2>/dev/null | python3 -c '
import struct, sys
samples = int(sys.argv[1])
data = sys.stdin.buffer.read()
pcm = struct.unpack("<%dh" % (len(data) // 2), data)
pad = len(pcm) - 576 - 529 - samples
peak = max((abs(v) for v in pcm), default=0)
print("ok" if 0 <= pad < 2 * 576 and peak > 6000 else "%d decoded for %d, peak %d" % (len(pcm), samples, peak))
' "$samples")
  verdict "$v" "EXE MP3 sound ($samples samples)"
else
  verdict "missing" "EXE MP3 sound"
fi

# AVIs
for pair in "with_sound_dubbed.avi with_sound.avi" "silent_dubbed.avi silent.avi"; do
  set -- $pair
  dubbed=$out/$1 source=$fixtures/$2
  if [ ! -s "$dubbed" ]; then verdict missing "$1"; continue; fi
  if [ "$(packets "$dubbed")" = "$(packets "$source")" ] && [ -n "$(packets "$source")" ]; then
    verdict ok "$1: video packets as in $2"
  else
    verdict "video packets differ" "$1"
  fi
  streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$dubbed" </dev/null | tr '\n' ' ')
  [ "$streams" = "video audio " ] && verdict ok "$1: streams $streams" || verdict "streams '$streams'" "$1"
done
# The imported WAV's samples, byte for byte.
got=$(ffmpeg -nostdin -v error -i "$out/with_sound_dubbed.avi" -map 0:a -c:a copy -f data - 2>/dev/null | md5sum)
want=$(tail -c +45 "$out/tone8.wav" | md5sum)
[ "$got" = "$want" ] && verdict ok "imported sound = tone8.wav" || verdict "sound differs from the WAV" "imported sound"
# The recorded tone.
if [ "$(tr -d '\r\n' <"$out/fed.txt" 2>/dev/null)" = 1 ]; then
  v=$(ffmpeg -nostdin -v error -i "$out/silent_dubbed.avi" -map 0:a -f s16le -acodec pcm_s16le -ac 1 - 2>/dev/null | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
pcm = struct.unpack("<%dh" % (len(data) // 2), data)
peak = max((abs(v) for v in pcm), default=0)
print("ok" if len(pcm) > 0 and peak > 8000 else "%d samples, peak %d" % (len(pcm), peak))
')
  verdict "$v" "recorded tone in silent_dubbed.avi"
fi
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
