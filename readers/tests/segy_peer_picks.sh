#!/usr/bin/env bash
# The F3 traces of segyio's test data (tests/fixtures/segyio) in the sample
# formats of revision 2 that hold them as they are, 6 (IEEE double), 7
# (int24) and 9 (int64), in either byte order, give the tool the same int16
# samples and so the same picks as in format 1 (IBM float): calfirst's CSV
# rows but for the file's name.
#
#   segy_peer_picks.sh CALFIRST FIXTURES
set -euo pipefail
tool=$1
fixtures=$2
[ -n "$tool" ] || { echo "calfirst is not built"; exit 77; }
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -W ignore "$here/write_segy.py" --peer "$work"

rows() { "$tool" -q -j 2 --format csv "$1" 2>/dev/null | cut -d, -f2-; }
rows "$work/Format1msb.sgy" >"$work/format1.csv"
[ "$(wc -l <"$work/format1.csv")" -eq 415 ] || { echo "Format1msb.sgy: not 414 rows"; exit 1; }
for file in "$fixtures"/Format{6,7,9}msb.sgy "$work"/Format{1,6,7,9}lsb.sgy; do
  if ! rows "$file" | cmp -s - "$work/format1.csv"; then
    echo "$(basename "$file"): rows differ from Format1msb.sgy's:"
    diff <(rows "$file") "$work/format1.csv" | head -5
    exit 1
  fi
done
echo "the picks of 414 traces are the same in formats 1, 6, 7 and 9, both byte orders"
