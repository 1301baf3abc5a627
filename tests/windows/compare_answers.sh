#!/usr/bin/env bash
# The Windows module must answer every file as the native build does: runs
# the native command-line tool and the Windows host on the same paths and
# compares their lines byte for byte.
#   compare_answers.sh MODE NATIVE_CLI EMULATOR HOST FIXTURES SAMPLES
# MODE:
#   path    the module makes the stream from filePath; the fixtures, the
#           samples, a missing file, a missing shortcut and an empty path
#   stream  the host builds each stream itself and leaves filePath empty;
#           the same files but shortcuts (a stream carries no shortcut answer)
#   hold    the host keeps one file open meanwhile: that file cannot be
#           opened (1888, format -1), the others are answered as usual
set -uo pipefail
mode=$1 native=$2 emulator=$3 host=$4 fixtures=$5 samples=$6

if [ ! -x "$native" ]; then
  echo "FAIL: the native tool $native is missing: build the default preset first"
  exit 1
fi

shopt -s nullglob nocaseglob
files=("$fixtures"/* "$samples"/*)
shortcuts=("$fixtures"/*.url)
shopt -u nocaseglob
missing=$fixtures/missing.doc

host_options=()
expected_override=""
case $mode in
  path)
    paths=("${files[@]}" "$missing" "$fixtures/missing.url" "")
    ;;
  stream)
    paths=("$missing")
    for f in "${files[@]}"; do
      [[ " ${shortcuts[*]} " == *" $f "* ]] || paths+=("$f")
    done
    host_options=(--stream)
    ;;
  hold)
    held=$fixtures/windows.txt
    paths=("$fixtures/unix.txt" "$held" "$fixtures/mac.txt")
    host_options=(--hold "$held")
    expected_override=$held
    ;;
  *)
    echo "FAIL: unknown mode $mode"
    exit 1
    ;;
esac

expected=$("$native" --tsv "${paths[@]}")
if [ -n "$expected_override" ]; then
  expected=$(printf '%s\n' "$expected" |
    awk -F '\t' -v OFS='\t' -v held="$expected_override" '$5 == held { $1 = 1888; $2 = -1; $3 = ""; $4 = "" } { print }')
fi
actual=$("$emulator" "$host" "${host_options[@]}" "${paths[@]}")

lines=$(printf '%s\n' "$actual" | grep -c '')
if [ -z "$actual" ] || [ "$lines" -ne "${#paths[@]}" ]; then
  echo "FAIL: ${#paths[@]} paths, but the Windows host printed ${lines} lines:"
  printf '%s\n' "$actual"
  exit 1
fi
if [ "$actual" != "$expected" ]; then
  echo "FAIL: the Windows answers differ from the native ones (< native, > Windows):"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual")
  exit 1
fi
echo "PASS: ${#paths[@]} paths answered alike"
