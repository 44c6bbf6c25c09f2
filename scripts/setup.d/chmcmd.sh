# chmcmd, the CHM compiler that makes the program's help.chm at build time.
# Sourced by scripts/setup (uses $cache, log). It comes from Debian's
# fp-utils-3.2.2 package, which would pull the whole Free Pascal source in
# (some 211 MB); chmcmd itself needs only libc, so the package is downloaded
# and just that binary unpacked into $cache/chmcmd.
chmcmd_dir=$cache/chmcmd
if [ ! -x "$chmcmd_dir/chmcmd" ]; then
  log "unpacking chmcmd from fp-utils-3.2.2"
  chm_work=$(mktemp -d)
  # apt's download user must be able to write the folder.
  chmod 0777 "$chm_work"
  (cd "$chm_work" && apt-get download -qq fp-utils-3.2.2 >/dev/null 2>&1) ||
    { rm -rf "$chm_work"; echo "setup: downloading fp-utils-3.2.2 failed" >&2; exit 1; }
  deb=$(find "$chm_work" -maxdepth 1 -name 'fp-utils-3.2.2_*.deb' | head -n 1)
  mkdir -p "$chmcmd_dir"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -O ./usr/bin/chmcmd-3.2.2 >"$chmcmd_dir/chmcmd.part" &&
    chmod 0755 "$chmcmd_dir/chmcmd.part" && mv "$chmcmd_dir/chmcmd.part" "$chmcmd_dir/chmcmd" ||
    { rm -rf "$chm_work"; echo "setup: unpacking chmcmd failed" >&2; exit 1; }
  rm -rf "$chm_work"
fi
