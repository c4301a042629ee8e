#!/usr/bin/env bash
# scripts/format-check on two files of its own: one laid out as the
# repository's .clang-format lays it out, one that is not.
set -euo pipefail
check=$1
root=$(cd "$(dirname "$check")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/format-check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$root/.clang-format" "$scratch/"
printf 'int main() { return 0; }\n' >"$scratch/good.cc"
printf 'int  main( ){return 0;}\n' >"$scratch/bad.cc"

"$check" "$scratch/good.cc" || { echo "FAIL: a formatted file was refused"; exit 1; }
if out=$("$check" "$scratch/good.cc" "$scratch/bad.cc"); then
  echo "FAIL: a misformatted file passed"; exit 1
fi
[[ $out == *"bad.cc is not formatted"* ]] || { echo "FAIL: the file is not named: $out"; exit 1; }
[[ $out != *"good.cc"* ]] || { echo "FAIL: a formatted file is named: $out"; exit 1; }
echo "ok"
