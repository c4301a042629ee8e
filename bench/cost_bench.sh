#!/usr/bin/env bash
# What a run costs beside peer commands, in one sitting, each with its goal:
#  1. the start of the program: `quorvine --version` against `cp` of a small
#     file (goal: ratio <= 1.1);
#  2. a typical run (a 9-line description, a 100-line list) against the shell
#     line that puts the same text into two directories as durably,
#     `sh -c 'cp D d1/x && cp D d2/x && sync d1/x d2/x d1 d2'` (goal: ratio
#     <= 0.8), with its system calls and forced writes counted by strace
#     (goals: <= 150 and <= 4);
#  3. 1,000 small archives in one --archive call against a shell loop of
#     `unzip -p` over them, nothing cut (goal: ratio <= 0.3) and all cut
#     (goal: ratio <= 0.6), the system calls per unchanged archive (goal:
#     <= 40), 10,000 archives on two cores (taskset -c 0,1) against the loop
#     on the same two cores, and the forced writes per
#     archive (goal: <= 0.1: the new archives reach the disk in batches of
#     64, with one syncfs, or an fsync each on a file system syncfs does not
#     serve, and one fsync of their directory for each batch);
#  4. peak memory (maximum resident set, /usr/bin/time): --preview and
#     --check with lists of 100,000 and 1,000,000 lines (goal: at most twice
#     the list's bytes plus 16 MB), the plain run with the long list, and one
#     --archive call on 1,000 and on 10,000 archives (goal: the same peak
#     but for the names themselves).
# Whole processes, timed with hyperfine (median of paired runs), the files put
# back before every timed run outside the timing.
#   bench/cost_bench.sh [path/to/quorvine]
# BENCH_DIR chooses the file system (default: a new folder in $TMPDIR); the
# durable writes make the disk under it part of what is measured.
set -euo pipefail
bin=$(realpath "${1:-build/quorvine}")
runs=${RUNS:-30}
work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/quorvine-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

rows=()
row() { rows+=("| $1 | $2 | $3 | $4 |"); }
# verdict VALUE OP LIMIT: "yes" when VALUE OP LIMIT holds (python's operators).
verdict() { python3 -c "import sys; print('yes' if $1 $2 $3 else 'NO')"; }
# The median time of the first command over the second's.
ratio() {
  python3 -c 'import json, sys; r = json.load(open(sys.argv[1]))["results"]; print("%.2f" % (r[0]["median"] / r[1]["median"]))' "$1"
}
# Peak resident memory of a command in MB.
peak_mb() {
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
  awk '{ printf "%.1f", $1 / 1024 }' "$work/rss"
}

# --- 1. the start --------------------------------------------------------------
printf 'hello\n' > small
hyperfine -N -w 20 -r $((runs * 10)) --export-json start.json \
  -n "quorvine --version" "$bin --version" \
  -n "cp small file" "cp small small.copy" >/dev/null
r=$(ratio start.json)
row "start: quorvine --version / cp of a small file" "<= 1.1" "$r" "$(verdict "$r" "<=" 1.1)"

# --- 2. a typical run ----------------------------------------------------------
mkdir -p typical/work typical/upload typical/files typical/lists typical/logs typical/d1 typical/d2
printf '%s\r\n' ../upload ../files ../lists ../logs/q.log x > typical/work/quorvine.cfg
awk 'BEGIN { for (i = 1; i <= 100; i++) printf " * Downloaded from The Dark Board %d - 28.8k - 555-%04d *\r\n", i, i }' \
  > typical/lists/quorvine.bad
awk 'BEGIN { for (i = 1; i <= 8; i++) printf "Super Tool v1.0, line %d of what it does and how\r\n", i;
             printf " * Downloaded from The Dark Board 7 - 28.8k - 555-0007 *\r\n" }' > typical/D
cd typical/work
hyperfine -N -w 3 -r "$runs" --export-json ../../typical.json \
  --prepare "cp ../D ../upload/FILE_ID.DIZ" -n "quorvine (typical run)" "$bin" \
  --prepare "true" -n "cp + cp + sync" "sh -c 'cp ../D ../d1/x && cp ../D ../d2/x && sync ../d1/x ../d2/x ../d1 ../d2'" \
  >/dev/null
cp ../D ../upload/FILE_ID.DIZ
strace -f -c -o ../../typical.strace "$bin" >/dev/null
cd ../..
r=$(ratio typical.json)
row "typical run / cp D d1/x && cp D d2/x && sync" "<= 0.8" "$r" "$(verdict "$r" "<=" 0.8)"
# strace -c: "% time, seconds, usecs/call, calls, [errors,] syscall".
calls=$(awk '$NF == "total" { print $4 }' typical.strace)
syncs=$(awk '$NF ~ /^(fsync|fdatasync|syncfs|sync|sync_file_range)$/ { n += $4 } END { print n + 0 }' typical.strace)
row "typical run: system calls (strace -f -c)" "<= 150" "$calls" "$(verdict "$calls" "<=" 150)"
row "typical run: forced writes (fsync and kin)" "<= 4" "$syncs" "$(verdict "$syncs" "<=" 4)"

# --- 3. 1,000 archives ---------------------------------------------------------
mkdir -p arch/work arch/upload arch/files arch/lists arch/logs arch/pristine arch/thousand arch/incoming \
  arch/clean arch/clean1000
printf '%s\r\n' "$work/arch/upload" "$work/arch/files" "$work/arch/lists" "$work/arch/logs/q.log" x \
  > arch/work/quorvine.cfg
printf 'Uploaded to The Night BBS\r\n' > arch/lists/quorvine.bad
(cd arch &&
  printf 'Super Tool v1.0\r\nThe best tool there is.\r\nUploaded to The Night BBS\r\n' > FILE_ID.DIZ &&
  printf 'Read me first.\r\n' > README.TXT && zip -q small.zip FILE_ID.DIZ README.TXT &&
  printf 'Super Tool v1.0\r\nThe best tool there is.\r\n' > FILE_ID.DIZ &&
  zip -q clean.zip FILE_ID.DIZ README.TXT &&
  for i in $(seq -w 1 10000); do cp small.zip "pristine/$i.zip"; cp clean.zip "clean/$i.zip"; done &&
  cp pristine/00???.zip pristine/01000.zip thousand/ &&
  cp clean/00???.zip clean/01000.zip clean1000/)
mapfile -t thousand < <(cd arch/thousand && printf 'incoming/%s\n' *.zip)
cd arch
# bulk NAME FROM: one call on the 1,000 archives of FROM against the unzip -p
# loop over them, into NAME.json.
bulk() {
  hyperfine -N -w 1 -r "${ARCHIVE_RUNS:-5}" --export-json "../$1.json" \
    --prepare "sh -c 'rm -f incoming/* logs/q.log && cp $2/*.zip incoming/'" \
    -n "quorvine --archive (1,000 archives)" "$bin -C work --quiet --archive ${thousand[*]}" \
    --prepare "true" -n "unzip -p loop" \
    "sh -c 'for f in incoming/*.zip; do unzip -p \"\$f\" FILE_ID.DIZ > /dev/null; done'" >/dev/null
}
bulk bulk_clean clean1000
bulk bulk thousand
rm -f incoming/* logs/q.log && cp clean1000/*.zip incoming/
strace -f -c -o ../bulk_clean.strace "$bin" -C work --quiet --archive "${thousand[@]}" >/dev/null 2>&1 || true
rm -f incoming/* logs/q.log && cp thousand/*.zip incoming/
strace -f -c -o ../bulk.strace "$bin" -C work --quiet --archive "${thousand[@]}" >/dev/null 2>&1 || true
# The small board's machine: two cores, 10,000 archives in one call.
rm -f incoming/* logs/q.log
find pristine -name '*.zip' -exec cp -t incoming/ {} +
# The 10,000 names are one argument too long for a command line of
# hyperfine's: a shell expands them, as it does for the loop.
printf 'exec "$1" -C work --quiet --archive incoming/*.zip\n' > ../ten_thousand.sh
hyperfine -N -w 0 -r "${TWO_CORE_RUNS:-3}" --export-json ../two_cores.json \
  --prepare "sh -c 'rm -f logs/q.log && find incoming -name \"*.zip\" -delete && find pristine -name \"*.zip\" -exec cp -t incoming/ {} +'" \
  -n "quorvine --archive (10,000 archives, 2 cores)" "taskset -c 0,1 sh ../ten_thousand.sh $bin" \
  --prepare "true" -n "unzip -p loop (2 cores)" \
  "taskset -c 0,1 sh -c 'for f in incoming/*.zip; do unzip -p \"\$f\" FILE_ID.DIZ > /dev/null; done'" >/dev/null
cd ..
r=$(ratio bulk_clean.json)
row "1,000 archives, nothing cut, one call / unzip -p loop" "<= 0.3" "$r" "$(verdict "$r" "<=" 0.3)"
r=$(ratio bulk.json)
row "1,000 archives, all cut, one call / unzip -p loop" "<= 0.6" "$r" "$(verdict "$r" "<=" 0.6)"
per=$(awk '$NF == "total" { printf "%.1f", $4 / 1000 }' bulk_clean.strace)
row "system calls per unchanged archive in a bulk call (strace -f -c)" "<= 40" "$per" "$(verdict "$per" "<=" 40)"
per=$(awk '$NF ~ /^(fsync|fdatasync|syncfs|sync|sync_file_range)$/ { n += $4 } END { printf "%.3f", n / 1000 }' bulk.strace)
row "1,000 archives: forced writes per archive" "<= 0.1" "$per" "$(verdict "$per" "<=" 0.1)"
r=$(ratio two_cores.json)
row "10,000 archives, one call / unzip -p loop, both on 2 cores (taskset -c 0,1)" "-" "$r" "-"

# --- 4. memory -----------------------------------------------------------------
mkdir -p mem/work mem/upload mem/files mem/lists mem/logs
printf '%s\r\n' ../upload ../files ../lists ../logs/q.log x > mem/work/quorvine.cfg
printf 'Super Tool\r\n * Downloaded from The Board 7 - 555-0007 *\r\n' > mem/d.diz
for lines in 100000 1000000; do
  awk -v n="$lines" 'BEGIN { for (i = 1; i <= n; i++) printf " * Downloaded from The Board %d - 28.8k - 555-%04d *\r\n", i, i % 10000 }' \
    > mem/lists/quorvine.bad
  bytes=$(stat -c %s mem/lists/quorvine.bad)
  goal=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", 2 * b / 1048576 + 16 }')
  list_mb=$(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1048576 }')
  p=$(cd mem/work && peak_mb "$bin" --list ../lists/quorvine.bad --preview ../d.diz)
  row "--preview peak memory, $lines-line list ($list_mb MB)" "<= $goal MB" "$p MB" "$(verdict "$p" "<=" "$goal")"
  c=$(cd mem/work && peak_mb "$bin" --check)
  row "--check peak memory, $lines-line list ($list_mb MB)" "<= $goal MB" "$c MB" "$(verdict "$c" "<=" "$goal")"
done
cp mem/d.diz mem/upload/FILE_ID.DIZ
p=$(cd mem/work && peak_mb "$bin")
row "plain run peak memory, the same list (for comparison)" "-" "$p MB" "-"

# The least of three calls at each size: a single peak moves by a few
# hundred kilobytes from call to call.
declare -A bulk_peak
for n in 1000 10000; do
  from=thousand
  [ "$n" = 1000 ] || from=pristine
  for _ in 1 2 3; do
    (cd arch && find incoming -name '*.zip' -delete && rm -f logs/q.log &&
      find "$from" -name '*.zip' -exec cp -t incoming/ {} +)
    mapfile -t given < <(cd arch/incoming && printf 'incoming/%s\n' *.zip)
    p=$(cd arch && peak_mb "$bin" -C work --quiet --archive "${given[@]}")
    bulk_peak[$n]=$(awk -v a="${bulk_peak[$n]:-$p}" -v b="$p" 'BEGIN { print (b < a ? b : a) }')
  done
done
# The call holds the names it is given (as given and as resolved, beside the
# argument vector), nothing per archive it has done: 9,000 more names may
# cost their own few hundred bytes each and nothing more.
goal=$(awk -v a="${bulk_peak[1000]}" 'BEGIN { printf "%.1f", a + 9000 * 320 / 1048576 }')
row "--archive peak memory, 1,000 archives in one call" "-" "${bulk_peak[1000]} MB" "-"
row "--archive peak memory, 10,000 archives in one call" "<= $goal MB (1,000's + 320 B a name)" \
  "${bulk_peak[10000]} MB" "$(verdict "${bulk_peak[10000]}" "<=" "$goal")"

echo
echo "($(nproc) cores)"
echo "| measure | goal | quorvine | holds |"
echo "|---|---|---:|---|"
printf '%s\n' "${rows[@]}"
echo "(in $(df -PT "$work" | awk 'NR == 2 { print $2 " on " $1 }'))"
