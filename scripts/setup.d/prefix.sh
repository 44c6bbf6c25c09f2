# What a user's Windows has and a fresh Wine prefix lacks, put into our
# prefix. Sourced by scripts/setup (after lame.sh) and again by scripts/run
# after its build, so that a prefix made before this step, or one whose codec
# a test removed, is brought back; uses $here, $cache and log. Idempotent, and
# without any Wine start when everything is in place: our MPEG Layer-3
# encoder driver (standins/mp3acm) as a system codec: vidmp3.acm in
# system32, its Drivers32 value "msacm.vidmp3", no stale DriverCache entry
# (the Wine tests that install and remove the driver use the same names).
# A sound input is not the prefix's: on a machine without a capture device,
# scripts/run starts a private PulseAudio server with a tone made in real
# time (start_tone_server in scripts/lib.sh), which Wine's Pulse driver
# reads. The recorder follows the sound's clock, so the input must run in
# real time: an ALSA file device over the null device is not clocked (its
# sound arrives as fast as it is read, and stretches the pictures several
# times over). Only the tests that need a known signal (a ramp, a square
# wave) and not its timing read one, each from an ALSA configuration of its
# own.
# The sound server, the hook libraries, the mouse-effect helper, the player
# stub and the click sounds need no install: the build puts them beside
# Vidorra.exe (target vidorra_folder), and the program registers the sound
# server itself at start-up.
type log >/dev/null 2>&1 || log() { printf '[setup] %s\n' "$*"; }
vid_prefix=$cache/wineprefix
vid_tree=${VIDORRA_BUILD:-$here/build}/win32

# The driver, built in the Windows tree (configured here on a clean clone).
if [ ! -f "$vid_tree/build.ninja" ]; then
  cmake -S "$here" -B "$vid_tree" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" -DVIDORRA_CACHE="$cache" >/dev/null
fi
cmake --build "$vid_tree" --target vidorra_mp3acm >/dev/null ||
  { echo "setup: building the MP3 encoder driver failed" >&2; exit 1; }
vid_driver=$vid_tree/standins/mp3acm/vidmp3.acm
vid_sys32=$vid_prefix/drive_c/windows/system32
if ! cmp -s "$vid_driver" "$vid_sys32/vidmp3.acm" ||
   ! grep -q '^"msacm.vidmp3"="vidmp3.acm"' "$vid_prefix/system.reg"; then
  log "installing the MP3 encoder driver in the Wine prefix"
  cp "$vid_driver" "$vid_sys32/vidmp3.acm.part" && mv "$vid_sys32/vidmp3.acm.part" "$vid_sys32/vidmp3.acm"
  cat >"$cache/mp3-driver.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Drivers32]
"msacm.vidmp3"="vidmp3.acm"

[-HKEY_LOCAL_MACHINE\Software\Microsoft\AudioCompressionManager\DriverCache\msacm.vidmp3]
REG
  WINEPREFIX="$vid_prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=zh_CN.UTF-8 \
    wine regedit "$cache/mp3-driver.reg" >/dev/null 2>&1
  # The registry reaches system.reg when the server ends (a persistent one
  # never does: bound the wait).
  WINEPREFIX="$vid_prefix" timeout 30 wineserver -w || true
fi
