# Sourced by the scripts that run the instrument: lays out a device root.
#
# lay_out_device BUILD ROOT: puts what the board ships in NAND flash under ROOT, from
# the build in BUILD (every folder installs its files as the component "device": FPGA
# images, language libraries, help pictures, the screenshot header band, the busy
# frames, the calibration defaults), and the folders the program expects. Every file
# the instrument or its user wrote stays; a shipped file is refreshed from the build,
# except the calibration tables, which the instrument rewrites itself (self-calibration,
# the remote port): a default is installed only where the root has none.
lay_out_device() {
  local build=$1 root=$2 kept name status=0
  for name in "NAND Flash" Temp Windows; do mkdir -p "$root/$name"; done
  kept=$(mktemp -d)
  for name in CalCh1.txt CalCh2.txt CalDual.txt; do
    [ ! -f "$root/NAND Flash/$name" ] || cp -p "$root/NAND Flash/$name" "$kept/"
  done
  cmake --install "$build" --prefix "$root" --component device >/dev/null || status=$?
  cp -rp "$kept/." "$root/NAND Flash/"
  rm -rf "$kept"
  return $status
}
