#!/usr/bin/env bash
# The archive mode against peer commands, with hyperfine, as ratios (the
# bulk call on 1,000 small archives is in bench/cost_bench.sh):
#  1. the rewrite of a 50 MB archive against `cp` of the archive over an
#     existing copy followed by `sync` of the copy: one durable copy each
#     (goal: ratio at most 1.5);
#  2. the same for a 50 MB LHA archive (level-1 headers, stored members,
#     written by Python here: no Debian tool writes LHA) (goal: at most 1.1).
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
python3 - big/pristine.lha FILE_ID.DIZ README.TXT DATA.BIN <<'PY'
import struct, sys
def crc16(b):
    table = [0] * 256
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
        table[i] = c
    c = 0
    for x in b:
        c = (c >> 8) ^ table[(c ^ x) & 0xFF]
    return c
with open(sys.argv[1], 'wb') as out:
    for name in sys.argv[2:]:
        data = open(name, 'rb').read()
        n = name.encode()
        common = b'\x00\x00\x00' + b'\x00\x00'  # the CRC, then no next header
        h = bytearray(b'\0\0-lh0-' + struct.pack('<IIIBBB', len(data) + len(common), len(data),
                      0x2A4D7B32, 0x20, 1, len(n)) + n +
                      struct.pack('<HBH', crc16(data), ord('A'), len(common)))
        h[0] = len(h) - 2
        h[1] = sum(h[2:]) & 0xFF
        h += common
        struct.pack_into('<H', h, len(h) - 4, crc16(bytes(h)))
        out.write(bytes(h) + data)
    out.write(b'\0')
PY
rm DATA.BIN

ratio() {  # the mean time of the first command over the second's
  python3 -c 'import json, sys; r = json.load(open(sys.argv[1]))["results"]; print("%.2f" % (r[0]["mean"] / r[1]["mean"]))' "$1"
}

hyperfine -N -w 1 -r "$runs" --export-json big.json \
  --prepare "sh -c 'cp big/pristine.zip big/a.zip && sync'" \
  "$bin -C work --quiet --archive big/a.zip" \
  --prepare "sh -c 'cp big/pristine.zip big/copy.zip && sync'" \
  "sh -c 'cp big/pristine.zip big/copy.zip && sync big/copy.zip'"
hyperfine -N -w 1 -r "$runs" --export-json lha.json \
  --prepare "sh -c 'cp big/pristine.lha big/a.lha && sync'" \
  "$bin -C work --quiet --archive big/a.lha" \
  --prepare "sh -c 'cp big/pristine.lha big/copy.lha && sync'" \
  "sh -c 'cp big/pristine.lha big/copy.lha && sync big/copy.lha'"

echo
echo "| benchmark | ratio (quorvine / peer) | goal |"
echo "|---|---:|---|"
echo "| 50 MB archive rewritten / cp + sync | $(ratio big.json) | <= 1.5 |"
echo "| 50 MB LHA archive rewritten / cp + sync | $(ratio lha.json) | <= 1.1 |"
echo "(in $(df -PT "$work" | awk 'NR == 2 { print $2 " on " $1 }'))"
