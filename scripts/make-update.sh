#!/usr/bin/env bash
# Builds a firmware package "UPDATE.BIN" for the instrument: a cabinet whose entries
# the launcher installs into "\NAND Flash\" at the next boot. Copy it to the root of
# a USB stick (or into the device root's "NAND Flash" folder) and reboot. The usage is
# in help_text below (--help).
set -euo pipefail
help_text() {
  cat <<EOT
usage: $0 [-o OUT] FILES...          entries named by the files' names
       $0 [-o OUT] -C DIR PATHS...   entries keep their paths below DIR (e.g. Font/English.dll)
Builds a firmware package (a cabinet) for the instrument; OUT defaults to ./UPDATE.BIN.
Needs the gcab tool (Debian package gcab).
EOT
}
# A wrong command line: the usage on stderr, status 2; --help: on stdout, status 0.
usage() { help_text >&2; exit 2; }
out=UPDATE.BIN
dir=
while [ $# -gt 0 ]; do
  case "$1" in
    -o) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    -C) [ $# -ge 2 ] || usage; dir=$2; shift 2 ;;
    -h|--help) help_text; exit 0 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || usage
command -v gcab >/dev/null || { echo "$0: gcab is not installed (apt-get install gcab)" >&2; exit 1; }
out=$(realpath -m "$out")
if [ -n "$dir" ]; then
  for f in "$@"; do
    case "$f" in /*|..|../*|*/..|*/../*) echo "$0: $f must be a path below $dir" >&2; exit 2 ;; esac
    [ -f "$dir/$f" ] || { echo "$0: $dir/$f is not a file" >&2; exit 2; }
  done
  (cd "$dir" && gcab -c -z "$out" "$@")
else
  for f in "$@"; do [ -f "$f" ] || { echo "$0: $f is not a file" >&2; exit 2; }; done
  gcab -c -z -n "$out" "$@"
fi
echo "$out:"
gcab -t "$out"
