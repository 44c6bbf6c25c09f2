#!/usr/bin/env bash
# Reads the cuts that avi_cut_wintest left with ffprobe, which shares nothing
# with the writer, and FFmpeg's decoders: the first video packet is a key
# frame, the packets from the first copied one on are the source's byte for
# byte (MD5 of each), the video holds the cut's frames and decodes to the
# source's pictures from the cut's first frame on (the re-encoded head
# included), and a cut with sound has sound for the cut's span (15 frames a
# second).
# Usage: check_avi_cut.sh DIR SOURCEDIR
#   DIR/cuts.manifest: "name source outCopy srcCopy count frames outFirst"
#     (source rle or silent in DIR, msvideo1 in SOURCEDIR)
set -uo pipefail
dir=$1 srcdir=$2
[ -s "$dir/cuts.manifest" ] || { echo "no manifest in $dir"; exit 1; }
pass=0 fail=0
report() { if [ "$1" = ok ]; then pass=$((pass + 1)); echo "ok   $2"; else fail=$((fail + 1)); echo "FAIL $2"; fi; }
# One line a video packet: "FLAGS,MD5".
packets() {
  ffprobe -v error -select_streams v:0 -show_data_hash MD5 -show_entries packet=flags,data_hash -of json "$1" </dev/null |
    python3 -c 'import json, sys; [print(p["flags"] + "," + p["data_hash"]) for p in json.load(sys.stdin)["packets"]]'
}
while read -r name source outCopy srcCopy count frames outFirst; do
  case $source in msvideo1) src=$srcdir/msvideo1.avi ;; *) src=$dir/$source.avi ;; esac
  cut=$dir/$name.avi
  mapfile -t got < <(packets "$cut")
  mapfile -t want < <(packets "$src")
  [ "${#got[@]}" = "$frames" ] && report ok "$name: $frames frames" || report FAIL "$name: ${#got[@]} frames, want $frames"
  [[ ${got[0]:-} == K* ]] && report ok "$name: starts on a key frame" || report FAIL "$name: first packet ${got[0]:-none}"
  same=1
  for ((i = 0; i < count; i++)); do
    [ "${got[outCopy + i]#*,}" = "${want[srcCopy + i]#*,}" ] || { same=0; echo "  packet $((outCopy + i)) differs from source $((srcCopy + i))"; }
  done
  [ $same = 1 ] && report ok "$name: $count copied packets identical" || report FAIL "$name: copied packets differ"
  if cmp -s <(ffmpeg -nostdin -v error -i "$cut" -map 0:v:0 -f rawvideo -pix_fmt rgb24 -) \
    <(ffmpeg -nostdin -v error -i "$src" -map 0:v:0 -vf "select=between(n\\,$outFirst\\,$((outFirst + frames - 1)))" \
      -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -); then
    report ok "$name: decodes to the source's frames $outFirst on"
  else
    report FAIL "$name: decoded pictures differ from the source's frames $outFirst on"
  fi
  if [ "$source" = rle ]; then
    a=$(ffprobe -v error -select_streams a:0 -show_entries stream=nb_frames -of csv=p=0 "$cut" </dev/null)
    python3 -c "import sys; a=int(sys.argv[1]); n=int(sys.argv[2]); sys.exit(0 if abs(a / 8000 - n / 15) <= 1 / 15 else 1)" "$a" "$frames" &&
      report ok "$name: $a sound samples" || report FAIL "$name: $a sound samples (8000 a second) for $frames frames"
  fi
done < <(tr -d '\r' <"$dir/cuts.manifest")
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
