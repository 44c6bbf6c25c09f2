#!/usr/bin/env bash
# Reads what wmv_tools_wintest left with ffprobe and ffmpeg, which share
# nothing with the helper library:
#   cutno.wmv   frames 14 .. 30 of a.wmv (the head where it was put);
#   cutyes.wmv  frames 10 .. 30 (the head moved to its key frame);
#   ba.wmv      b.wmv's 20 frames, then a.wmv's 40, b's picture first;
# each a WMV picture of 160 x 120 at 10 frames a second with WMA sound,
# as long as its frames.
# Usage: check_wmv_tools.sh FIXTURES OUT
set -uo pipefail
fx=$1 out=$2
pass=0 fail=0
report() { if [ "$1" = ok ]; then pass=$((pass + 1)); echo "ok   $2"; else fail=$((fail + 1)); echo "FAIL $2"; fi; }
probe() { ffprobe -v error -select_streams "$1" -show_entries "$2" -of csv=p=0 "$3" 2>/dev/null | head -1; }
frames() { ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
# PSNR of the first frame of $1 against frame $3 of $2.
psnr() {
  ffmpeg -nostdin -v info -i "$1" -i "$2" -lavfi "[0:v]trim=end_frame=1[x];[1:v]select=eq(n\,$3),setpts=PTS-STARTPTS[y];[x][y]psnr" \
    -frames:v 1 -f null - 2>&1 | sed -n 's/.*average:\([0-9.inf]*\).*/\1/p' | head -1
}

wmv() {  # name frames
  local f=$out/$1 want=$2
  if [ ! -f "$f" ]; then report FAIL "$1: missing"; return; fi
  local v a n d size
  v=$(probe v:0 stream=codec_name "$f")
  a=$(probe a:0 stream=codec_name "$f")
  size=$(probe v:0 stream=width,height "$f")
  n=$(frames "$f")
  d=$(duration "$f")
  case "$v" in wmv1 | wmv2 | wmv3 | vc1) report ok "$1: picture $v" ;; *) report FAIL "$1: picture '$v'" ;; esac
  case "$a" in wmav1 | wmav2) report ok "$1: sound $a" ;; *) report FAIL "$1: sound '$a'" ;; esac
  [ "$size" = "160,120" ] && report ok "$1: 160 x 120" || report FAIL "$1: size $size"
  [ "$n" = "$want" ] && report ok "$1: $n frames" || report FAIL "$1: $n frames, not $want"
  # The length within half a second (a frame, the sound's packets, the preroll) of the frames'.
  if awk -v d="$d" -v n="$want" 'BEGIN { exit !(d > n / 10 - 0.5 && d < n / 10 + 0.5) }'; then
    report ok "$1: $d s"
  else
    report FAIL "$1: $d s for $want frames"
  fi
}

wmv cutno.wmv 17
wmv cutyes.wmv 21
wmv ba.wmv 60

# The picture at each output's start is the frame it was cut or joined from.
first() {  # name source frame other-frame
  local same other
  same=$(psnr "$out/$1" "$fx/$2" "$3")
  other=$(psnr "$out/$1" "$fx/$2" "$4")
  if awk -v s="$same" -v o="$other" 'BEGIN { exit !(s == "inf" || s > o + 3) }'; then
    report ok "$1 starts with $2's frame $3 (PSNR $same dB, frame $4: $other dB)"
  else
    report FAIL "$1 starts with $2's frame $3? PSNR $same dB, frame $4: $other dB"
  fi
}
first cutno.wmv a.wmv 14 10
first cutyes.wmv a.wmv 10 14
b=$(psnr "$out/ba.wmv" "$fx/b.wmv" 0) a=$(psnr "$out/ba.wmv" "$fx/a.wmv" 0)
if awk -v b="$b" -v a="$a" 'BEGIN { exit !(b == "inf" || b > a + 5) }'; then
  report ok "ba.wmv starts with b.wmv ($b dB against $a dB for a.wmv)"
else
  report FAIL "ba.wmv starts with b.wmv? $b dB, a.wmv $a dB"
fi

echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
