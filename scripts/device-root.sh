# Sourced by the scripts that run the instrument: lays out a device root.
#
# lay_out_device BUILD ROOT: puts what the board ships in NAND flash under ROOT, from
# the build in BUILD (every folder installs its files as the component "device": FPGA
# images, language libraries, help pictures, the screenshot header band, the busy
# frames, the calibration defaults), and the folders the program expects.
#
# The device keeps what was written on it, as a unit keeps its flash. A shipped file is
# installed only where the device has none, or where the device still holds the very
# copy the last layout installed: ROOT/Layout.sha256 lists what the layouts installed,
# with their digests. A shipped file that an update or the user changed stays, and the
# layout names it. The calibration tables are the instrument's own (self-calibration and
# the remote port rewrite them): a default is installed only where the device has none.
# A layout ended halfway is finished by the next one: the list names the files being
# installed as "pending" until they are whole.

# What the device has of the shipped files, as the list of the layouts does: "DIGEST  NAME".
shipped_file_digests() {
  (cd "$1" && xargs -r -d '\n' sha256sum --) <"$2"
}

# The decisions for each shipped file, from the digests of the build's copies (NEW), of
# the device's (DEVICE) and of what the last layout installed (LAST): lines "install NAME",
# "same NAME", "keep NAME" (changed on the device) or "own NAME" (a calibration table the
# device has).
layout_decisions() {
  awk -v pending=pending '
    function name(line) { return substr(line, index(line, "  ") + 2) }
    FILENAME == ARGV[1] { last[name($0)] = $1; next }
    FILENAME == ARGV[2] { device[name($0)] = $1; next }
    {
      file = name($0)
      if (!(file in device)) print "install " file
      else if (device[file] == $1) print "same " file
      else if (file ~ /^NAND Flash\/Cal(Ch1|Ch2|Dual)\.txt$/ && last[file] != pending) print "own " file
      else if (file in last && (last[file] == device[file] || last[file] == pending)) print "install " file
      else print "keep " file
    }' "$1" "$2" "$3"
}

# The list of the layouts after this one: the digest of each file it installed or found
# as shipped (pending: DIGEST is "pending" for the files still to be installed), and the
# entry of the last layout for a file it kept.
layout_list() {
  local digests=$1 last=$2 decisions=$3 installing=$4
  awk -v installing="$installing" '
    function name(line) { return substr(line, index(line, "  ") + 2) }
    FILENAME == ARGV[1] { digest[name($0)] = $1; next }
    FILENAME == ARGV[2] { last[name($0)] = $1; next }
    {
      file = substr($0, index($0, " ") + 1)
      if ($1 == "keep" || $1 == "own") { if (file in last) print last[file] "  " file }
      else if ($1 == "install" && installing) print "pending  " file
      else print digest[file] "  " file
    }' "$digests" "$last" "$decisions"
}

# Every step is checked (the function may run where errexit is off): the decisions rest on
# whole lists of digests, and nothing is copied when one of them could not be made.
lay_out_device() {
  local build=$1 root=$2 name status=0 work list
  for name in "NAND Flash" Temp Windows; do mkdir -p "$root/$name" || return; done
  root=$(cd "$root" && pwd) || return
  list=$root/Layout.sha256
  work=$(mktemp -d) || return
  place_shipped_files "$build" "$root" "$list" "$work" || status=$?
  rm -rf "$work"
  return $status
}

place_shipped_files() {
  local build=$1 root=$2 list=$3 work=$4 name
  mkdir "$work/stage" &&
    cmake --install "$build" --prefix "$work/stage" --component device >/dev/null &&
    (cd "$work/stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/shipped" &&
    shipped_file_digests "$work/stage" "$work/shipped" >"$work/new" &&
    while IFS= read -r name; do
      [ ! -f "$root/$name" ] || printf '%s\n' "$name"
    done <"$work/shipped" >"$work/present" &&
    shipped_file_digests "$root" "$work/present" >"$work/device" &&
    { [ ! -f "$list" ] || cp "$list" "$work/last"; } && touch "$work/last" &&
    layout_decisions "$work/last" "$work/device" "$work/new" >"$work/decisions" &&
    sed -n 's/^install //p' "$work/decisions" >"$work/install" &&
    layout_list "$work/new" "$work/last" "$work/decisions" 1 >"$list.new" && mv "$list.new" "$list" &&
    (cd "$work/stage" && xargs -r -d '\n' cp -pf --parents -t "$root" --) <"$work/install" &&
    layout_list "$work/new" "$work/last" "$work/decisions" "" >"$list.new" && mv "$list.new" "$list" || return
  if grep -q '^keep ' "$work/decisions"; then
    echo "The device keeps its own copies of these shipped files (an update or a user changed them;" \
         "--fresh, or removing one, takes the build's):"
    sed -n 's/^keep /  /p' "$work/decisions"
  fi
}
