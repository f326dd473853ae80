#!/usr/bin/env bash
# Runs the engine's benchmark programs and qpdf side by side on the same files
# and prints one table: wall time, peak memory and total output size of each.
#   single-page split   bench_split -p 1        qpdf --split-pages
#   10-page split       bench_split -p 10       qpdf --split-pages=10
#   even / odd pages    bench_split -e / -d     qpdf --pages f 1-z:even / 1-z:odd
#   whole-file merge    bench_merge f           qpdf --empty --pages f --
#   range merge 2-N     bench_merge_job -R 2-N f   qpdf --empty --pages f 2-z --
#                       (the wizard's merge job: one entry per page)
#   merge of all files  bench_merge f1 f2 ...   qpdf --empty --pages f1 f2 ... --
# The merges are also run with mutool merge when it is installed.
# Every output is kept until it is measured (bench_split -k).
# Usage: bench/compare-with-qpdf.sh BENCH_DIR input.pdf [input.pdf ...]
#   BENCH_DIR: the folder of the built bench_split, bench_merge and bench_merge_job
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 BENCH_DIR input.pdf [input.pdf ...]" >&2; exit 2; }
bench=$(cd "$1" && pwd); shift
mutool=$(command -v mutool || true)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run LABEL TOOL COMMAND...: runs the command in an empty output folder and
# prints a row; the command writes its outputs into ./out
run() {
  local label=$1 tool=$2; shift 2
  rm -rf "$work/out" && mkdir -p "$work/out"
  local stats
  if ! stats=$(cd "$work" && /usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -1); then
    printf '| %-34s | %-6s | failed |\n' "$label" "$tool"
    return
  fi
  local bytes files
  bytes=$(find "$work/out" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  files=$(find "$work/out" -type f | wc -l)
  read -r seconds kib <<<"$stats"
  printf '| %-34s | %-6s | %8s s | %8s MiB | %12s B | %6s |\n' "$label" "$tool" "$seconds" \
    "$(awk -v k="$kib" 'BEGIN {printf "%.1f", k / 1024}')" "$bytes" "$files"
}

echo "| input and job                      | tool   | wall       | peak memory  | output         | files  |"
echo "|------------------------------------|--------|------------|--------------|----------------|--------|"
for f in "$@"; do
  f=$(cd "$(dirname "$f")" && pwd)/$(basename "$f")
  name=$(basename "$f")
  run "$name single pages" engine "$bench/bench_split" -k -p 1 -o out "$f"
  run "$name single pages" qpdf qpdf --split-pages "$f" out/part-%d.pdf
  run "$name parts of 10" engine "$bench/bench_split" -k -p 10 -o out "$f"
  run "$name parts of 10" qpdf qpdf --split-pages=10 "$f" out/part-%d.pdf
  run "$name even pages" engine "$bench/bench_split" -k -e -o out "$f"
  run "$name even pages" qpdf qpdf --empty --pages "$f" 1-z:even -- out/even.pdf
  run "$name odd pages" engine "$bench/bench_split" -k -d -o out "$f"
  run "$name odd pages" qpdf qpdf --empty --pages "$f" 1-z:odd -- out/odd.pdf
  run "$name whole-file merge" engine "$bench/bench_merge" -o out/merged.pdf "$f"
  run "$name whole-file merge" qpdf qpdf --empty --pages "$f" -- out/merged.pdf
  [ -z "$mutool" ] || run "$name whole-file merge" mutool mutool merge -o out/merged.pdf "$f"
  pages=$(qpdf --show-npages "$f")
  if [ "$pages" -ge 2 ]; then
    run "$name range merge 2-$pages" engine "$bench/bench_merge_job" -o out/merged.pdf -R "2-$pages" "$f"
    run "$name range merge 2-$pages" qpdf qpdf --empty --pages "$f" 2-z -- out/merged.pdf
    [ -z "$mutool" ] || run "$name range merge 2-$pages" mutool mutool merge -o out/merged.pdf "$f" "2-$pages"
  fi
done
if [ $# -gt 1 ]; then
  all=()
  for f in "$@"; do all+=("$(cd "$(dirname "$f")" && pwd)/$(basename "$f")"); done
  run "merge of all $# files" engine "$bench/bench_merge" -o out/merged.pdf "${all[@]}"
  run "merge of all $# files" qpdf qpdf --empty --pages "${all[@]}" -- out/merged.pdf
  [ -z "$mutool" ] || run "merge of all $# files" mutool mutool merge -o out/merged.pdf "${all[@]}"
fi
