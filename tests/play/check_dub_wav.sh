#!/usr/bin/env bash
# Reads the WAV that play_wintest dubbed with ffprobe and ffmpeg: PCM of the
# format the program asked for (unsigned 8 bits, 11025 Hz, mono), at least
# a second long, and the test tone in it (far above silence).
# Usage: check_dub_wav.sh DIR  (DIR/dub.wav)
set -uo pipefail
f=$1/dub.wav
[ -s "$f" ] || { echo "no dub.wav in $1"; exit 1; }
fmt=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 "$f" </dev/null)
[ "$fmt" = "pcm_u8,11025,1" ] || { echo "format: $fmt"; exit 1; }
dur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f" </dev/null)
python3 -c "import sys; sys.exit(0 if float('$dur') >= 1.0 else 1)" || { echo "duration: $dur"; exit 1; }
peak=$(ffmpeg -nostdin -v info -i "$f" -af volumedetect -f null - 2>&1 | sed -n 's/.*max_volume: \(-\?[0-9.]*\) dB.*/\1/p')
[ -n "$peak" ] || { echo "no volume read"; exit 1; }
python3 -c "import sys; sys.exit(0 if float('$peak') > -12 else 1)" || { echo "max_volume: $peak dB (silence)"; exit 1; }
echo "dub.wav: $fmt, ${dur}s, max ${peak} dB"
