#!/usr/bin/env bash
# The rewrite of a 50 MB archive against `cp` of the archive over an
# existing copy followed by `sync` of the copy: one durable copy each (goal:
# ratio at most 1.5), with hyperfine. (The bulk call on 1,000 small archives
# is in bench/cost_bench.sh.)
# The archives are put back before every timed run, outside the timing.
#   bench/archive_bench.sh [path/to/quorvine]
# BENCH_DIR chooses the file system (default: a new folder in $TMPDIR); the
# durable writes make the disk under it part of what is measured.
set -euo pipefail
bin=$(realpath "${1:-build/quorvine}")
runs=${RUNS:-10}
work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/quorvine-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir -p work upload files lists logs big
printf '%s\r\n' "$work/upload" "$work/files" "$work/lists" "$work/logs/q.log" x > work/quorvine.cfg
printf 'Uploaded to The Night BBS\r\n' > lists/quorvine.bad
printf 'Super Tool v1.0\r\nThe best tool there is.\r\nUploaded to The Night BBS\r\n' > FILE_ID.DIZ
printf 'Read me first.\r\n' > README.TXT
head -c 50000000 /dev/urandom > DATA.BIN
zip -q -0 big/pristine.zip FILE_ID.DIZ README.TXT DATA.BIN
rm DATA.BIN

ratio() {  # the mean time of the first command over the second's
  python3 -c 'import json, sys; r = json.load(open(sys.argv[1]))["results"]; print("%.2f" % (r[0]["mean"] / r[1]["mean"]))' "$1"
}

hyperfine -N -w 1 -r "$runs" --export-json big.json \
  --prepare "sh -c 'cp big/pristine.zip big/a.zip && sync'" \
  "$bin -C work --quiet --archive big/a.zip" \
  --prepare "sh -c 'cp big/pristine.zip big/copy.zip && sync'" \
  "sh -c 'cp big/pristine.zip big/copy.zip && sync big/copy.zip'"

echo
echo "| benchmark | ratio (quorvine / peer) | goal |"
echo "|---|---:|---|"
echo "| 50 MB archive rewritten / cp + sync | $(ratio big.json) | <= 1.5 |"
echo "(in $(df -PT "$work" | awk 'NR == 2 { print $2 " on " $1 }'))"
