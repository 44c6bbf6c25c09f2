# FFmpeg for MinGW, the codecs behind our WMV library and encoder stand-ins
# (standins/wmv). Sourced by scripts/setup (uses $cache, log); builds Debian's
# `ffmpeg` source package once into $cache/mingw-ffmpeg as static LGPL
# libraries with only what the stand-ins use: the WMV 7/8 and WMA 2 encoders,
# the decoders of what an ASF file may hold (WMV 7/8/9, VC-1, the screen codec
# 2, PCM), the ASF muxer, the ASF and WAV demuxers, files, and the scaler and
# resampler. Never leaves the source in the tree.
ffmpeg_prefix=$cache/mingw-ffmpeg
if [ ! -f "$ffmpeg_prefix/lib/libavformat.a" ] || [ ! -f "$ffmpeg_prefix/lib/libswresample.a" ]; then
  log "building FFmpeg for MinGW"
  ffmpeg_start=$(date +%s)
  ffmpeg_work=$cache/src-ffmpeg
  rm -rf "$ffmpeg_work" "$ffmpeg_prefix" && mkdir -p "$ffmpeg_work"
  (cd "$ffmpeg_work" && apt-get source -qq ffmpeg >/dev/null 2>&1)
  ffmpeg_src=$(find "$ffmpeg_work" -maxdepth 1 -type d -name 'ffmpeg-*' | head -n 1)
  [ -n "$ffmpeg_src" ] || { echo "setup: ffmpeg source not found" >&2; exit 1; }
  (cd "$ffmpeg_src" &&
    ./configure --prefix="$ffmpeg_prefix" --enable-cross-compile --arch=x86 --target-os=mingw32 \
      --cross-prefix=i686-w64-mingw32- --cc=i686-w64-mingw32-gcc-posix --pkg-config=false \
      --enable-static --disable-shared --disable-autodetect --disable-programs --disable-doc \
      --disable-network --disable-avdevice --disable-avfilter --disable-postproc --disable-debug \
      --disable-everything \
      --enable-encoder=wmv1,wmv2,wmav2 \
      --enable-decoder=wmv1,wmv2,wmv3,vc1,mss2,wmav1,wmav2,pcm_s16le,pcm_u8 \
      --enable-muxer=asf --enable-demuxer=asf,wav --enable-protocol=file \
      --enable-parser=vc1 --enable-swscale --enable-swresample \
      --extra-cflags="-O2" >"$ffmpeg_work/configure.log" 2>&1 &&
    make -j"$(nproc)" >"$ffmpeg_work/make.log" 2>&1 && make install >/dev/null 2>&1) ||
    { echo "setup: building FFmpeg for MinGW failed (see $ffmpeg_work)" >&2; exit 1; }
  rm -rf "$ffmpeg_work"
  log "FFmpeg for MinGW built in $(( $(date +%s) - ffmpeg_start )) s"
fi
