#!/usr/bin/env bash
# Whole-process timing with hyperfine: quorvine on a 32 KB description with
# ad-line lists of 100 to 100,000 lines, standard output redirected to a
# file, against `grep -c -F -f LIST DESCRIPTION` on the same files (medians
# of RUNS runs each, default 21; the description put back before each run of
# quorvine, outside the timing).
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
  cp "$work/FILE_ID.DIZ" "$t/diz"
  # grep finds no line of the shortest list: its status 1 is no failure.
  hyperfine -N -i -w 1 -r "$runs" --export-json "$t/h.json" --output "$t/out.txt" \
    --prepare "cp $t/diz $t/upload/FILE_ID.DIZ" -n quorvine "$bin -C $t/work" \
    --prepare "true" -n grep "grep -c -F -f $t/lists/quorvine.bad $work/FILE_ID.DIZ" >/dev/null
  read -r q g < <(python3 -c 'import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(r[0]["median"] * 1000, r[1]["median"] * 1000)' "$t/h.json")
  size=$(stat -c %s "$t/lists/quorvine.bad")
  awk -v l="$lines" -v s="$size" -v q="$q" -v g="$g" \
    'BEGIN { printf "| %d | %d | %.2f | %.2f | %.2f |\n", l, s, q, g, q / g }' >> "$results"
done
cat "$results"
