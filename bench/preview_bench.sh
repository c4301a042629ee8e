#!/usr/bin/env bash
# The preview of a whole file area: 10,000 descriptions (the corpus repeated
# with variations) with a 1,000-line list, timed with hyperfine against
# `LC_ALL=C grep -c -F -f LIST -r DIR` over the same tree, printed as a ratio
# (goal: at most 1.0); and the same preview writing its page as well
# (--html) against the text preview alone (goal: at most 1.5).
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

hyperfine --warmup 2 --runs "${RUNS:-10}" --export-json "$work/h.json" \
  -n quorvine "$bin --list $work/list.bad --preview $work/area > /dev/null" \
  -n grep "LC_ALL=C grep -c -F -f $work/list.bad -r $work/area > /dev/null || true" \
  -n html "$bin --list $work/list.bad --html $work/page.html --preview $work/area > /dev/null" \
  > /dev/null
python3 - "$work/h.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
q, g = r["quorvine"], r["grep"]
print(f"| preview of 10,000 descriptions, 1,000 list lines | quorvine {q*1000:.0f} ms | grep -c -F -f -r {g*1000:.0f} ms | ratio {q/g:.2f} |")
h = r["html"]
print(f"| the same with its page (--html) | quorvine --html {h*1000:.0f} ms | the text preview {q*1000:.0f} ms | ratio {h/q:.2f} (goal at most 1.5) |")
PY
echo "page of the 10,000: $(wc -c < "$work/page.html") bytes, $(grep -c '<section class="d">' "$work/page.html") sections"
