#!/usr/bin/env bash
# Whole-process timing: quorvine on a 32 KB description with ad-line lists of
# 100 to 100,000 lines, standard output redirected to a file, measured
# alternately with `grep -c -F -f LIST DESCRIPTION` on the same files
# (medians of RUNS alternating runs, default 21).
#   bench/e2e_bench.sh [path/to/quorvine]
set -euo pipefail
bin=$(realpath "${1:-build/quorvine}")
runs=${RUNS:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A description of 32 KB: made-up prose, with an ad line every 40 lines.
awk 'BEGIN {
  srand(42);
  split("widget designer shareware registered colour printer friends (1996) v2.1 utility", w, " ");
  bytes = 0; n = 0;
  while (bytes < 32000) {
    line = "";
    while (length(line) < 60) line = line w[int(rand() * 10) + 1] " ";
    if (++n % 40 == 0) line = "  Visit The Node " n " BBS at 555-" (1000 + n) "  ";
    printf "%s\r\n", line; bytes += length(line) + 2;
  }
}' > "$work/FILE_ID.DIZ"
head -c 32760 "$work/FILE_ID.DIZ" > "$work/diz" && mv "$work/diz" "$work/FILE_ID.DIZ"

results="$work/results.md"
echo "| list lines | list bytes | quorvine (ms) | grep -c -F -f (ms) | ratio |" > "$results"
echo "|---:|---:|---:|---:|---:|" >> "$results"
for lines in 100 1000 10000 100000; do
  t="$work/t$lines"
  mkdir -p "$t/work" "$t/upload" "$t/files" "$t/lists" "$t/logs"
  # Made-up lines in the shape of real ad lines; every 500th one occurs.
  awk -v n="$lines" 'BEGIN {
    for (i = 1; i <= n; i++) {
      if (i % 500 == 0) printf "  Visit The Node %d BBS at 555-%d  \r\n", (i / 500) * 40, 1000 + (i / 500) * 40;
      else printf " * Downloaded from The %s Board %d - 28.8k - 555-%04d *\r\n", (i % 3 ? "Dark" : "Lost"), i, i % 10000;
    }
  }' > "$t/lists/quorvine.bad"
  printf '%s\r\n' ../upload ../files ../lists ../logs/q.log x > "$t/work/quorvine.cfg"
  # Alternate the two commands, restoring the description before each run
  # of quorvine outside the timed part; report the medians.
  : > "$t/q.txt"; : > "$t/g.txt"
  for i in $(seq 1 "$runs"); do
    cp "$work/FILE_ID.DIZ" "$t/upload/FILE_ID.DIZ"
    s0=$(date +%s%N); (cd "$t/work" && "$bin" > "$t/out.txt"); s1=$(date +%s%N)
    grep -c -F -f "$t/lists/quorvine.bad" "$work/FILE_ID.DIZ" > /dev/null || true; s2=$(date +%s%N)
    echo $(( (s1 - s0) / 1000 )) >> "$t/q.txt"; echo $(( (s2 - s1) / 1000 )) >> "$t/g.txt"
  done
  q=$(sort -n "$t/q.txt" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] / 1000 }')
  g=$(sort -n "$t/g.txt" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] / 1000 }')
  size=$(stat -c %s "$t/lists/quorvine.bad")
  awk -v l="$lines" -v s="$size" -v q="$q" -v g="$g" \
    'BEGIN { printf "| %d | %d | %.2f | %.2f | %.2f |\n", l, s, q, g, q / g }' >> "$results"
done
cat "$results"
