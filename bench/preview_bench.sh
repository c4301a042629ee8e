#!/usr/bin/env bash
# The preview of a whole file area: 10,000 descriptions (the corpus repeated
# with variations) with a 1,000-line list, timed with hyperfine against
# `LC_ALL=C grep -c -F -f LIST -r DIR` over the same tree, printed as ratios:
# with -j 1 (goal: at most 1.0) and with -j 8 on a machine of 8 or more cores
# (goal: at most 0.5; the row is skipped below 8 cores); and the same preview
# writing its page as well (--html) against the text preview alone, both
# with -j 1 (goal: at most 1.5).
#   bench/preview_bench.sh [path/to/quorvine]
set -euo pipefail
bin=$(realpath "${1:-build/quorvine}")
corpus=${CORPUS:-$(dirname "$0")/../../shared/corpus}
if [ ! -d "$corpus/diz" ] || [ ! -f "$corpus/ad-lines.txt" ]; then
  echo "preview_bench: SKIPPED (no corpus at $corpus)"; exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 10,000 descriptions in 100 directories; each a corpus file with its number
# appended, so no two are alike.
files=("$corpus"/diz/*.diz)
n=0
for d in $(seq -w 0 99); do
  mkdir -p "$work/area/$d"
  for i in $(seq -w 0 99); do
    mkdir -p "$work/area/$d/$i"
    f=${files[$((n % ${#files[@]}))]}
    { cat "$f"; printf '\r\nCopy %d of the area\r\n' "$n"; } > "$work/area/$d/$i/FILE_ID.DIZ"
    n=$((n + 1))
  done
done
# 1,000 list lines: the corpus's 56 ad lines and made-up ones of their shape.
{
  cat "$corpus/ad-lines.txt"
  awk 'BEGIN { for (i = 57; i <= 1000; i++) printf " * Downloaded from The Board %d - 28.8k - 555-%04d *\r\n", i, i }'
} > "$work/list.bad"

cores=$(nproc)
echo "preview_bench: $cores cores"
parallel=()
if [ "$cores" -ge 8 ]; then
  parallel=(-n "quorvine -j 8" "$bin -j 8 --list $work/list.bad --preview $work/area > /dev/null")
fi
hyperfine --warmup 2 --runs "${RUNS:-10}" --export-json "$work/h.json" \
  -n "quorvine -j 1" "$bin -j 1 --list $work/list.bad --preview $work/area > /dev/null" \
  "${parallel[@]}" \
  -n grep "LC_ALL=C grep -c -F -f $work/list.bad -r $work/area > /dev/null || true" \
  -n html "$bin -j 1 --list $work/list.bad --html $work/page.html --preview $work/area > /dev/null" \
  > /dev/null
python3 - "$work/h.json" "$cores" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
g = r["grep"]
print("| measure | quorvine | grep -c -F -f -r | ratio | goal | holds |")
print("|---|---:|---:|---:|---|---|")
for name, goal in (("quorvine -j 1", 1.0), ("quorvine -j 8", 0.5)):
    what = f"preview of 10,000 descriptions, 1,000 list lines, {name[9:]}"
    if name not in r:
        print(f"| {what} | - | - | - | <= {goal} | SKIPPED ({sys.argv[2]} cores) |")
        continue
    q = r[name]
    print(f"| {what} | {q*1000:.0f} ms | {g*1000:.0f} ms | {q/g:.2f} | <= {goal} | {'yes' if q / g <= goal else 'NO'} |")
q, h = r["quorvine -j 1"], r["html"]
print(f"| the same with its page (--html), -j 1 / the text preview, -j 1 | {h*1000:.0f} ms | {q*1000:.0f} ms | {h/q:.2f} | <= 1.5 | {'yes' if h / q <= 1.5 else 'NO'} |")
PY
echo "page of the 10,000: $(wc -c < "$work/page.html") bytes, $(grep -c '<section class="d">' "$work/page.html") sections"
