#!/usr/bin/env bash
# Reads what avi_tools_wintest left with ffprobe and ffmpeg, which share
# nothing with the tools:
#   joins    the compressed picture packets are the inputs' packets in order
#            (the same codec, the summed frame count); the sound is the
#            inputs' samples one after another, a short PCM track followed
#            by silence up to its pictures' end; no sound where the rates
#            differed or there was none;
#   converts the picture anew as raw frames that decode equal to the
#            source's, the sound copied; the sound to MP3 of the source's
#            length, the pictures copied or anew; the 5 % MP3 file's picture scale 10000 times the
#            source's, its pictures keeping pace with the sound by its
#            declared byte rate; the 20 % one left as saved.
# Usage: check_avi_tools.sh FIXTURES OUT
set -uo pipefail
fx=$1 out=$2
pass=0 fail=0
report() { if [ "$1" = ok ]; then pass=$((pass + 1)); echo "ok   $2"; else fail=$((fail + 1)); echo "FAIL $2"; fi; }
vhashes() { ffmpeg -nostdin -v error -i "$1" -map 0:v:0 -c copy -f framemd5 - 2>/dev/null | grep -v '^#' | awk -F, '{print $NF}'; }
araw() { ffmpeg -nostdin -v error -i "$1" -map 0:a:0 -c copy -f s16le - 2>/dev/null; }
vcodec() { ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$1"; }
acodec() { ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$1"; }
pixels() { ffmpeg -nostdin -v error -i "$1" -map 0:v:0 -f rawvideo -pix_fmt rgb24 - 2>/dev/null | md5sum; }

join() {  # name audio(yes|no) pad-bytes-after-first inputs...
  local name=$1 audio=$2 pad=$3
  shift 3
  local f=$out/$name
  local want got
  want=$(for i in "$@"; do vhashes "$fx/$i"; done | md5sum)
  got=$(vhashes "$f" | md5sum)
  local n=$(vhashes "$f" | wc -l) m=$(for i in "$@"; do vhashes "$fx/$i"; done | wc -l)
  if [ "$(vcodec "$f")" = msvideo1 ] && [ "$want" = "$got" ] && [ "$n" = "$m" ]; then
    report ok "$name: $n MS Video 1 packets, the inputs' in order"
  else
    report FAIL "$name: codec $(vcodec "$f"), $n packets of $m, equal: $([ "$want" = "$got" ] && echo yes || echo no)"
  fi
  if [ "$audio" = no ]; then
    if [ -z "$(acodec "$f")" ]; then report ok "$name: no sound"; else report FAIL "$name: sound $(acodec "$f")"; fi
    return
  fi
  want=$({ araw "$fx/$1"; head -c "$pad" /dev/zero; shift; for i in "$@"; do araw "$fx/$i"; done; } | md5sum)
  got=$(araw "$f" | md5sum)
  local bytes=$(araw "$f" | wc -c)
  if [ "$(acodec "$f")" = pcm_s16le ] && [ "$want" = "$got" ]; then
    report ok "$name: $bytes bytes of PCM, the inputs' samples in order ($pad bytes of silence after the first)"
  else
    report FAIL "$name: sound $(acodec "$f"), $bytes bytes, not the inputs' samples"
  fi
}

join j2.avi yes 8000 m1.avi m2.avi
join j10.avi yes 0 m2.avi m2.avi m2.avi m2.avi m2.avi m2.avi m2.avi m2.avi m2.avi m2.avi
join jrate.avi no 0 m1.avi m2.avi mrate.avi
join jnone.avi no 0 mnone.avi mnone.avi
for f in size.avi jrate-no.avi jlong.avi; do
  if [ -e "$out/$f" ]; then report FAIL "$f was left"; else report ok "no $f"; fi
done

# The picture anew: raw frames decoding to the source's pictures, the sound copied.
f=$out/cv.avi
if [ "$(vcodec "$f")" = rawvideo ] && [ "$(pixels "$f")" = "$(pixels "$fx/cpcm.avi")" ] &&
   [ "$(araw "$f" | md5sum)" = "$(araw "$fx/cpcm.avi" | md5sum)" ]; then
  report ok "cv.avi: raw pictures equal to the source's, its PCM copied"
else
  report FAIL "cv.avi: $(vcodec "$f"), pictures or sound differ"
fi
# The sound to MP3, alone (the pictures copied as stored) and with the
# picture anew: MP3 that decodes to the source's 2 s of sound (the encoder's
# delay and last frame add less than 0.15 s), without errors.
mp3secs() { ffmpeg -nostdin -v error -i "$1" -map 0:a:0 -f s16le -ac 1 -ar 22050 - 2>/dev/null | wc -c |
  awk '{printf "%.3f", $1 / 2 / 22050}'; }
for f in ca.avi cva.avi; do
  secs=$(mp3secs "$out/$f")
  errors=$(ffmpeg -nostdin -v error -i "$out/$f" -map 0:a:0 -f null - 2>&1 | wc -l)
  if [ "$(acodec "$out/$f")" = mp3 ] && [ "$errors" = 0 ] &&
     python3 -c "import sys; sys.exit(0 if 2.0 <= $secs <= 2.15 else 1)"; then
    report ok "$f: MP3 of $secs s for the source's 2 s"
  else
    report FAIL "$f: sound $(acodec "$out/$f"), $secs s, $errors decoding errors"
  fi
done
if [ "$(vhashes "$out/ca.avi" | md5sum)" = "$(vhashes "$fx/cpcm.avi" | md5sum)" ]; then
  report ok "ca.avi: the source's picture packets as stored"
else
  report FAIL "ca.avi: picture packets differ from the source's"
fi
if [ "$(vcodec "$out/cva.avi")" = rawvideo ] && [ "$(pixels "$out/cva.avi")" = "$(pixels "$fx/cpcm.avi")" ]; then
  report ok "cva.avi: raw pictures equal to the source's"
else
  report FAIL "cva.avi: $(vcodec "$out/cva.avi"), pictures differ"
fi

# The stream headers' time bases: scale, rate, length of the video and the audio.
headers() {
  python3 - "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], 'rb').read()
at, out = 0, []
while True:
    at = b.find(b'strh', at)
    if at < 0: break
    kind = b[at + 8:at + 12].decode()
    scale, rate, start, length = struct.unpack_from('<IIII', b, at + 8 + 20)
    out.append(f"{kind} {scale} {rate} {length}")
    at += 4
print(" ".join(out))
PY
}
# The sync keeps picture and sound in the proportion they had in real time:
# the picture's new length against the sound's length by its declared byte
# rate equals the old length against the sound's real playing time (its MP3
# frames of 576 samples at 22050 Hz).
declared() {
  python3 - "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], 'rb').read()
at = b.find(b'strf', b.find(b'auds'))
print(struct.unpack_from('<I', b, at + 8 + 8)[0])
PY
}
read -r _ s0 r0 n0 _ _ _ _ <<<"$(headers "$fx/c5.avi")"
read -r _ s1 r1 n1 _ _ _ _ <<<"$(headers "$out/c5s.avi")"
frames=$(ffprobe -v error -select_streams a:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$out/c5s.avi")
bytes=$(ffmpeg -nostdin -v error -i "$out/c5s.avi" -map 0:a:0 -c copy -f data - 2>/dev/null | wc -c)
avg=$(declared "$out/c5s.avi")
if [ "$s1" = "$((s0 * 10000))" ] && python3 -c "
import sys
after = ($n1 * $s1 / $r1) / ($bytes / $avg)
before = ($n0 * $s0 / $r0) / ($frames * 576 / 22050)
sys.exit(0 if abs(after - before) < 0.005 * before else 1)"; then
  report ok "c5s.avi: picture scale $s0 -> $s1, rate $r0 -> $r1: its $n1 pictures keep pace with the sound at $avg bytes a second"
else
  report FAIL "c5s.avi: scale $s0 -> $s1, rate $r0 -> $r1, $n1 pictures; sound $bytes bytes, $frames frames, $avg a second"
fi
read -r _ s2 r2 _ _ _ _ _ <<<"$(headers "$out/c20s.avi")"
if [ "$s2" = "$s0" ] && [ "$r2" = "$r0" ]; then
  report ok "c20s.avi: the time base left as it was ($s2/$r2)"
else
  report FAIL "c20s.avi: time base $s2/$r2, the source's $s0/$r0"
fi
# The synced file without a word from the decoder: a sound header whose time
# base does not fit its MP3 blocks gives packets whose times run backwards.
# (The 20 % file keeps the byte rate its source declares falsely, over which
# the decoder's times overlap a little: it need only decode.)
errors=$(ffmpeg -nostdin -v error -i "$out/c5s.avi" -f null - 2>&1 | wc -l)
if [ "$errors" = 0 ] && [ "$(acodec "$out/c5s.avi")" = mp3 ]; then
  report ok "c5s.avi decodes without errors, its sound MP3"
else
  report FAIL "c5s.avi: $errors decoding errors, sound $(acodec "$out/c5s.avi")"
fi
if ffmpeg -nostdin -v error -i "$out/c20s.avi" -f null - 2>/dev/null && [ "$(acodec "$out/c20s.avi")" = mp3 ]; then
  report ok "c20s.avi decodes, its sound MP3"
else
  report FAIL "c20s.avi does not decode"
fi
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
