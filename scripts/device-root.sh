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
# installed as "pending" until they are whole. Files and the list are written as the
# programs' safe writer writes: a link under a name is replaced, never written through,
# and a folder that is a link is refused (status 2). Nothing is written into the build.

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
# whole lists of digests, and nothing is copied when one of them could not be made. A
# folder of the root that the layout would write into and that is a link ends it with
# status 2 before anything is written.
#
# The layout holds the root's folder open (descriptor 6, /dev/fd/6 to its tools) and makes
# every folder and file of the root's own through it (place-files.py): each folder reached
# one step at a time, opened as a folder with no link followed and without waiting, each
# file made anew under a temporary name that follows no link, then renamed over its name.
# A folder is opened by the shell as FOLDER/. (with_folder): only a folder opens so, never
# a pipe or a file swapped in meanwhile, and the open never waits; what it opened is then
# checked before anything is made in it.
#
# The layout stages the build's files in the device's own Temp folder, under one name: a
# layout killed outright leaves its stage on the device, never in the host's temporary
# folder, and the next layout of that device removes it first. The root's "NAND Flash" is
# made first, so that a root the first layout was killed on is a device root to the next.
# (One layout at a time writes a device root: run.sh holds the root's lock.)
#
# The stage is reached through Temp held open (descriptor 8) and the stage's own folder held
# open (descriptor 7), each checked to be what a walk with no link followed reaches
# (up-file.py held): a link put in place of Temp or of the stage meanwhile leads nothing of
# the stage out of the root, its making, filling and removing alike. CMake makes the build's
# folders and files by path and follows what it finds there, so the build is installed into
# a folder no one can have planted in: one made anew by each layout in the stage, under a
# name no one knows beforehand (install. and 64 random bits), open to this user alone, held
# open as descriptor 5 (/dev/fd/5 to CMake and to the layout's tools) and checked like the
# stage. What the install made there is then walked with no link followed (place-files.py
# --staged): a name in it that is no folder or file of its own (a link, a pipe, a hard link)
# ends the layout with status 2, and each file's digest is read from the very file looked
# at. What the layout works out (the lists of the shipped files and of their digests, the
# last list, the decisions) it keeps in its own variables, never in files of the stage: a
# link or a pipe put under a name in the stage is neither written through nor waited on.
#
# A caller that traps the stop signals sets `stop` when one came (run.sh does): the layout
# then stops between its steps, removes its stage and returns 1, leaving what it placed
# (a file is placed whole or not at all, and the next layout finishes the rest). One that
# came before the layout makes nothing. No open of the layout's own tools waits (a pipe put
# in place of a folder is refused, one in place of a file passed over), and the install,
# which may, is ended by a stop within a second (install_build), so a stop is seen at the
# next step whenever it comes.
lay_out_device() {
  local build=$1 root=$2
  layout_goes_on && refuse_linked_folders "$root" /dev/null && mkdir -p -- "$root" && layout_goes_on &&
    with_folder 6 "$root" "the device root $root" lay_out_in_root "$build" "$root"
}

# The layout with the root open as descriptor 6: its own folders are made there, and Temp
# is held as descriptor 8.
lay_out_in_root() {
  local real_root
  printf '%s\n' "NAND Flash" Temp | layout_tool --folders /dev/fd/6 &&
    real_root=$(realpath -e -- "$2" && echo /) && layout_goes_on &&
    with_folder 8 /dev/fd/6/Temp "the device root's Temp, $2/Temp," lay_out_through_temp "$1" "$2" "${real_root%$'\n/'}"
}

# The layout with the root's Temp open as descriptor 8: the stage, Temp's Layout.staging,
# is made there, and removed there, stale or done.
lay_out_through_temp() {
  local status=0 stage=/dev/fd/8/Layout.staging
  held_as_the_roots "$3" "$2" 8 && remove_stage "$stage" "$2" && layout_goes_on &&
    make_stage_folder "$stage" "$2/Temp/Layout.staging" || return
  layout_goes_on && with_folder 7 "$stage" "the layout's stage, $2/Temp/Layout.staging," lay_out_through_stage "$@" ||
    status=$?
  remove_stage "$stage" "$2" || return
  return $status
}

# The layout with its stage open as descriptor 7: the install folder is made there, under a
# name of its own (install_name), and held as descriptor 5.
lay_out_through_stage() {
  local install_name
  printf -v install_name 'install.%08x%08x' "$SRANDOM" "$SRANDOM"
  local shown="$2/Temp/Layout.staging/$install_name"
  held_as_the_roots "$3" "$2" 8 7 && layout_goes_on && make_stage_folder "/dev/fd/7/$install_name" "$shown" &&
    with_folder 5 "/dev/fd/7/$install_name" "the layout's stage, $shown," lay_out_from_stage "$@" "$shown"
}

# The layout with the stage's install folder open as descriptor 5 (SHOWN, its fourth word, to
# the messages): the build's files are installed there, and what the install made is listed
# with the digest of each file (new), all checked to be folders and files of the install's
# own, before anything is placed.
lay_out_from_stage() {
  local root=$2 shown=$4 new shipped
  held_as_the_roots "$3" "$root" 8 7 5 "$install_name" && install_build "$1" /dev/fd/5 "$shown" && layout_goes_on &&
    new=$(layout_tool --staged /dev/fd/5 "$shown") && shipped=$(lines "$new" | sed 's/^[^ ]*  //') &&
    layout_goes_on && refuse_linked_folders "$root" "$shipped" && place_shipped_files /dev/fd/6 /dev/fd/5 "$shipped"
}

# Makes the stage's folder FOLDER (SHOWN to the messages), open to this user alone; a name put
# there meanwhile, or a full medium, ends the layout with the fault.
make_stage_folder() {
  local fault
  fault=$(mkdir -m 700 -- "$1" 2>&1) && return
  fault=${fault//"$1"/"$2"}
  echo "${0##*/}: the layout's stage cannot be made: ${fault#mkdir: }" >&2
  return 2
}

# Prints TEXT as lines: none for an empty text.
lines() {
  [ -z "$1" ] || printf '%s\n' "$1"
}

# Runs COMMAND... with FOLDER open as descriptor FD, closed again after it. FOLDER is opened
# as FOLDER/.: what is no folder there (a pipe, a file, nothing) ends the layout at once
# with status 2, SHOWN naming it, and a link there is followed only to be refused by the
# check that comes next (held_as_the_roots), before anything is made.
with_folder() {
  local fd=$1 folder=$2 shown=$3 status=0
  shift 3
  { eval "exec $fd<\"\$folder/.\""; } 2>/dev/null || {
    echo "${0##*/}: $shown is no folder (a pipe, a file or nothing stands there, put there while the layout" \
         "opened it): the layout opens no pipe and writes through no link, and stopped there." >&2
    return 2
  }
  "$@" || status=$?
  eval "exec $fd<&-"
  return $status
}

layout_tool() {
  LAYOUT_SCRIPT="${0##*/}" python3 "${BASH_SOURCE[0]%/*}/place-files.py" "$@"
}

# Whether the descriptors FDS are the root's own Temp and the stage in it (REAL: the root's
# path without links); a fault ends the layout with status 2 before anything is staged.
held_as_the_roots() {
  local fault status=0
  fault=$(python3 "${BASH_SOURCE[0]%/*}/up-file.py" held "$1" "$2" "${@:3}" 2>&1) || status=$?
  [ $status -eq 0 ] || echo "${0##*/}: $fault" >&2
  return $status
}

layout_goes_on() {
  [ -z "${stop:-}" ]
}

# Removes the stage WORK (ROOT/Temp/Layout.staging to the messages) with what it holds,
# never crossing into a file system mounted in it (a bind mount there keeps its files):
# such a mount ends the layout with status 2, naming it.
remove_stage() {
  local fault status=0
  fault=$(python3 "${BASH_SOURCE[0]%/*}/remove-tree.py" "$1" "$2/Temp/Layout.staging" 2>&1) || status=$?
  [ $status -ne 2 ] || {
    echo "${0##*/}: a file system is mounted at $fault, in the layout's stage: the layout removes no" \
         "mounted files and stops. Unmount it, and run again." >&2
    return 2
  }
  [ $status -eq 0 ] || echo "${0##*/}: the layout's stage cannot be removed: $fault" >&2
  return $status
}

# Installs the build's component "device" into STAGE (install-device.cmake). What CMake says
# names the stage as SHOWN (the user's path to it), not as the descriptor it is reached
# through. The install runs in a process group of its own, and its words are read a second at
# a time: a stop signal to run.sh ends it, with whatever it started, within a second, however
# long it would take or wait (an open held on a pipe).
install_build() {
  local build=$1 stage=$2 shown=$3 said= line fd install status run=$BASHPID
  exec {fd}< <(in_a_group_of_its_own "$run" cmake -Dbuild="$build" -DCMAKE_INSTALL_PREFIX="$stage" \
    -DCMAKE_INSTALL_COMPONENT=device -P "${BASH_SOURCE[0]%/*}/install-device.cmake" 2>&1 >/dev/null </dev/null)
  install=$!
  while true; do
    line= status=0
    IFS= read -r -t 1 -u "$fd" line && { said+=$line$'\n'; continue; } || status=$?
    said+=$line
    [ $status -gt 128 ] || break
    layout_goes_on || { kill -KILL -- "-$install" "$install" 2>/dev/null; break; }
  done
  exec {fd}<&-
  status=0
  wait "$install" || status=$?
  said=${said%$'\n'}
  [ -z "$said" ] || printf '%s\n' "${said//"$stage"/"$shown"}" >&2
  return $status
}

# Runs COMMAND... in a process group of its own, led by this process (it keeps its number),
# which waits for it and ends as it ended. The group ends with the shell RUN that started
# it, however that shell ends: a KILL to run.sh's group (which run.sh cannot catch) leaves
# no install behind. The shell's end reaches the leader as SIGTERM (its parent-death
# signal), which ends the whole group.
in_a_group_of_its_own() {
  exec python3 -c '
import ctypes, os, signal, sys
run, command = int(sys.argv[1]), sys.argv[2:]
os.setpgid(0, 0)
signal.signal(signal.SIGTERM, lambda *_: os.killpg(0, signal.SIGKILL))
PR_SET_PDEATHSIG = 1
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM) != 0:
    sys.exit("%s: cannot be tied to the run: %s" % (command[0], os.strerror(ctypes.get_errno())))
if os.getppid() != run:
    os.killpg(0, signal.SIGKILL)  # the run ended before the tie was made
child = os.fork()
if child == 0:
    try:
        os.execvp(command[0], command)
    except OSError as fault:
        print("%s: %s" % (command[0], fault.strerror), file=sys.stderr)
        os._exit(1)
code = os.waitstatus_to_exitcode(os.waitpid(child, 0)[1])
sys.exit(code if code >= 0 else 128 - code)' "$@"
}

# The folders the layout writes into, each step of their paths: the root's own and those
# of the shipped files (the list SHIPPED names them).
layout_folders() {
  { printf '%s\n' "NAND Flash" Temp Windows; lines "$1" | sed -n 's|/[^/]*$||p'; } |
    awk -F/ '{ path = $1; print path; for (i = 2; i <= NF; i++) { path = path "/" $i; print path } }' |
    LC_ALL=C sort -u
}

# A folder the layout writes into that is a link is refused as the programs refuse a
# change through a link: the layout would write where the link leads, out of the root too.
refuse_linked_folders() {
  local root=$1 folder target
  while IFS= read -r folder; do
    [ -L "$root/$folder" ] || continue
    # A link swapped meanwhile has no target to name: that it changed is said instead.
    target=$(readlink -- "$root/$folder" && echo /) && target="to ${target%$'\n/'}" ||
      target="one that changed while it was looked at"
    echo "${0##*/}: the device root's folder \"$folder\" is a link ($target):" \
         "the layout writes through no link, and has written nothing. Make it a folder of its own," \
         "or start from an empty device (--fresh)." >&2
    return 2
  done < <(layout_folders "$2")
}

# Puts the files NAMES lists from FROM under ROOT as the programs' safe writer writes one:
# each a new file beside its name (the name + SUFFIX), then renamed over the name, so a
# link under a name is replaced, never written through. All in one process (a fresh
# device takes thousands of files); none started for no file.
place_files() {
  [ -z "$1" ] || lines "$1" | layout_tool "$2" "$3" "$4"
}

# The list of the layouts is written before the shipped files, naming those to be
# installed as pending, and again once they are whole: each time a new file, forced to the
# medium, renamed over the list (ROOT is the root held open, STAGE the stage's install
# folder, SHIPPED the files in it, and the caller's `new` their digests). The device's copies and the last list are read without
# waiting on a pipe; a list that is a link or no file is none (NUL bytes in it are dropped).
place_shipped_files() {
  local root=$1 stage=$2 shipped=$3 list=Layout.sha256 device last decisions listed
  layout_folders "$shipped" | layout_tool --folders "$root" &&
    device=$(lines "$shipped" | layout_tool --digests "$root") &&
    last=$(set -o pipefail; layout_tool --read "$root" "$list" | tr -d '\000') &&
    decisions=$(layout_decisions <(lines "$last") <(lines "$device") <(lines "$new")) &&
    listed=$(listing 1) && layout_goes_on &&
    lines "$listed" | layout_tool --list "$root" "$list" .new && layout_goes_on &&
    place_files "$(lines "$decisions" | sed -n 's/^install //p')" "$stage" "$root" .quorlin-save.tmp &&
    listed=$(listing "") &&
    lines "$listed" | layout_tool --list "$root" "$list" .new || return
  if lines "$decisions" | grep -q '^keep '; then
    echo "The device keeps its own copies of these shipped files (an update or a user changed them;" \
         "--fresh, or removing one, takes the build's):"
    lines "$decisions" | sed -n 's/^keep /  /p'
  fi
}

# The list of the layouts from place_shipped_files' digests and decisions (INSTALLING as
# layout_list takes it).
listing() {
  layout_list <(lines "$new") <(lines "$last") <(lines "$decisions") "$1"
}
