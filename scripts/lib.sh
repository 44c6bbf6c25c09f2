# Shared by the scripts: where things live, the Wine environment, and a
# private Xvfb display. Sourced, not run.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${VIDORRA_CACHE:-$HOME/.cache/vidorra}
build=${VIDORRA_BUILD:-$here/build}
jobs=${VIDORRA_JOBS:-$(nproc)}

export WINEPREFIX=$cache/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32

# The ANSI code page of the Wine side is 936 under this locale.
wine_env() { env LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 "$@"; }

# Whether this machine's kernel runs 32-bit programs, as Wine's 32-bit loader
# is one. Where it cannot, the Wine work goes to the Wine machine
# (scripts/vm/run), an emulated machine over the same files.
# VIDORRA_EMULATE=1 takes the Wine machine all the same, to see here what a
# machine whose kernel cannot run 32-bit programs sees (about ten times
# slower).
host_runs_wine32() { [ "${VIDORRA_EMULATE:-}" != 1 ] && /usr/lib/wine/wine --version >/dev/null 2>&1; }

# on_wine_machine CMD...: runs CMD here when Wine runs here, else on the Wine
# machine (built on first use), with every core and the cache and build
# folders of this run; wine_mem (GB) sets its memory.
on_wine_machine() {
  if host_runs_wine32; then
    "$@"
  else
    VIDORRA_CACHE=$cache bash "$here/scripts/vm/make-guest" || return 1
    VIDORRA_CACHE=$cache "$here/scripts/vm/run" --cpus "$jobs" --mem "${wine_mem:-$(( jobs > 4 ? 10 : 6 ))}" \
      --env VIDORRA_CACHE="$cache" --env VIDORRA_BUILD="$build" \
      ${VIDORRA_WINE_GATE:+--env VIDORRA_WINE_GATE="$VIDORRA_WINE_GATE"} \
      ${VIDORRA_DISPLAY_FROM:+--env VIDORRA_DISPLAY_FROM="$VIDORRA_DISPLAY_FROM"} -- "$@"
  fi
}

# private_wine_prefix CMD...: on the Wine machine, CMD on a copy of the Wine
# prefix in that machine's memory, mounted over the prefix's path in a mount
# namespace of its own, so that its wineboot never rewrites the host's prefix
# while another run copies it. Elsewhere CMD runs on the prefix itself.
private_wine_prefix() {
  if [ -z "${VIDORRA_GUEST:-}" ] || ! unshare -m true 2>/dev/null; then
    "$@"
    return
  fi
  local copy rc
  copy=$(mktemp -d /tmp/wine-private.XXXXXXXX) || return 1
  unshare -m --propagation private bash -c \
    'cp -a "$WINEPREFIX/." "$1/" && mount --bind "$1" "$WINEPREFIX" && shift && exec "$@"' _ "$copy" "$@"
  rc=$?
  rm -rf "$copy"
  return $rc
}

# A compiler cache, where setup installed one: a machine that built these
# sources before, in this folder or in another clone (a CI run's), compiles
# only what changed. Paths under the source tree are hashed relative to it.
cache_compilers=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR=${CCACHE_DIR:-$cache/ccache} CCACHE_BASEDIR=$here CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-6G}
  cache_compilers=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

configure_win32() {
  cmake -S "$here" -B "$build/win32" -G Ninja -Wno-dev "${cache_compilers[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
    -DVIDORRA_CACHE="$cache" >/dev/null
}

xvfb_pid= xvfb_said=
# Starts Xvfb on the first free display from :90 (or $VIDORRA_DISPLAY_FROM)
# on and exports DISPLAY. The screen is $VIDORRA_SCREEN (WIDTHxHEIGHTxDEPTH),
# 1024x768x24 unless set. A server that ends before stop_xvfb is started
# again on the same display, so that a lost server fails the programs that
# were using it and not every one after them (scripts/wine-test runs such a
# test once more); stop_xvfb tells of each end.
start_xvfb() {
  local n=${VIDORRA_DISPLAY_FROM:-90}
  while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
  # On the Wine machine /tmp is its own and X's lock file is left out. Every
  # Wine process holds X connections, and a slow run keeps many alive at once:
  # more than the default 256 clients.
  xvfb_said=$(mktemp /tmp/xvfb-said.XXXXXXXX)
  (
    # $$ is the shell that started it: a loop whose shell is gone ends.
    while [ ! -e "$xvfb_said.stop" ] && kill -0 $$ 2>/dev/null; do
      Xvfb :$n ${VIDORRA_GUEST:+-nolock} -maxclients 2048 -screen 0 "${VIDORRA_SCREEN:-1024x768x24}" -nolisten tcp \
        </dev/null >>"$xvfb_said" 2>&1
      echo "Xvfb on :$n ended (exit $?) at $(date +%T)" >>"$xvfb_said"
      sleep 0.5
    done
  ) &
  xvfb_pid=$!
  export DISPLAY=:$n VIDORRA_XVFB_SAID=$xvfb_said
  # Until the first server answers, as long as it lives: an emulated machine
  # that starts several stations at once can take a minute.
  local t=$SECONDS
  while ! grep -q "^Xvfb on :$n ended" "$xvfb_said" && [ $((SECONDS - t)) -lt 600 ]; do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  echo "Xvfb did not start on :$n; it said:" >&2
  tail -n 20 "$xvfb_said" >&2
  stop_xvfb 2>/dev/null
  return 1
}
stop_xvfb() {
  [ -n "$xvfb_pid" ] || return 0
  touch "$xvfb_said.stop"
  pkill -TERM -P "$xvfb_pid" -x Xvfb 2>/dev/null
  local _
  for _ in $(seq 50); do
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  # The last end is this stop's.
  if [ "$(grep -c "^Xvfb on :.* ended" "$xvfb_said")" -gt 1 ]; then
    echo "the X server ended during the run and was started again; it said:" >&2
    tail -n 40 "$xvfb_said" >&2
  fi
  # The keeper scripts/wine-test started after a lost server.
  [ -f "$xvfb_said.keeper" ] && kill "$(cat "$xvfb_said.keeper")" 2>/dev/null
  rm -f "$xvfb_said" "$xvfb_said".{stop,wine,wine.lock,keeper,keeper-fifo}
  xvfb_pid= xvfb_said=
  unset VIDORRA_XVFB_SAID
}

tone_server= tone_server_pid= tone_server_dir=
# Starts a private PulseAudio server whose default source is a tone of
# 440 Hz made in real time; $tone_server is then its address, which Wine's
# Pulse driver takes from PULSE_SERVER, or where that is unset from the
# runtime folder $tone_server_dir given as XDG_RUNTIME_DIR. A sound input
# that is clocked: the recorder follows the sound's clock, and a source that
# runs ahead of it (ALSA's null device behind a file device) stretches the
# pictures. The tone plays into a null sink (module-sine), whose monitor is
# the source: module-sine-source hands out its sound in fixed blocks of 2 s,
# which overflow the 100 ms buffer of Wine's capture stream (it then records
# nothing). The null sink renders blocks as long as its listeners allow, 2 s
# with none, and a listener that comes in the middle of one waits for its
# end: a loopback to a second null sink listens at 20 ms all along, so that
# a recording gets its sound from its start. No system service, no session
# bus (the Wine machine has none, and runs this as root): explicit modules,
# its runtime folder under /tmp.
start_tone_server() {
  local dir
  dir=$(mktemp -d /tmp/vidorra-pulse.XXXXXXXX) || return 1
  mkdir -p "$dir/pulse"
  cat >"$dir/tone.pa" <<PA
load-module module-native-protocol-unix socket=$dir/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=vidorra_tone
load-module module-sine sink=vidorra_tone frequency=440
load-module module-null-sink sink_name=vidorra_drain
load-module module-loopback source=vidorra_tone.monitor sink=vidorra_drain latency_msec=20
set-default-sink vidorra_tone
set-default-source vidorra_tone.monitor
PA
  # No D-Bus: without a bus address it would launch one for $DISPLAY.
  env -u DISPLAY HOME="$dir" XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" \
    pulseaudio -n -F "$dir/tone.pa" --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit \
      --use-pid-file=no --realtime=false --high-priority=false --log-target=file:"$dir/log" </dev/null &
  tone_server_pid=$! tone_server_dir=$dir
  for _ in $(seq 300); do
    [ -S "$dir/pulse/native" ] && { tone_server=unix:$dir/pulse/native; return 0; }
    kill -0 "$tone_server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the tone server did not start (log: $dir/log)" >&2
  cat "$dir/log" >&2 2>/dev/null
  stop_tone_server
  return 1
}
stop_tone_server() {
  [ -n "$tone_server_pid" ] && kill "$tone_server_pid" 2>/dev/null && wait "$tone_server_pid" 2>/dev/null
  [ -n "$tone_server_dir" ] && rm -rf "$tone_server_dir"
  tone_server= tone_server_pid= tone_server_dir=
}
