# Sourced first thing by a script, with its arguments (`. scripts/usage.sh "$@"`): where
# one of them is --help or -h, prints the script's usage, the comment at its top (the
# comment lines after its first line), and ends it with status 0 before it does anything.
for usage_word; do
  case $usage_word in
    --help | -h)
      awk 'NR > 1 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "$0"
      exit 0
      ;;
  esac
done
unset usage_word
