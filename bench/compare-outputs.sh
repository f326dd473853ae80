#!/usr/bin/env bash
# Runs the split and merge jobs of two builds on the same inputs and reports
# every output whose bytes differ and every result text that differs: the
# check that a change inside the engine leaves the outputs of ordinary files
# byte for byte as they were.
#   split (bench_split_job)   single pages (-p 1), parts of 3 pages (-p 3),
#                             even pages (-e), odd pages (-d), parts of about
#                             a third of the file's size (-s)
#   merge (bench_merge_job)   the whole file, the range 2-N, and the file
#                             followed by the next input (the last by the first)
# The inputs are every fixture of tests/fixtures/manifest.tsv that is not
# tagged refused, then the files given. The bench programs cancel every
# password prompt, so a fixture that needs a user password is left out (and
# named); files with an empty user password are read as the wizard reads them.
# What the bench programs print of times and memory is not compared; their
# counts of parts, entries and output bytes, their result texts and their
# exit codes are.
#
# Usage: bench/compare-outputs.sh OLD_BENCH_DIR NEW_BENCH_DIR [input.pdf ...]
#   e.g. bench/compare-outputs.sh ../main/build/bench build/bench /tmp/large/*.pdf
# Exits 0 when every output and text is the same, 1 when any differs.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 OLD_BENCH_DIR NEW_BENCH_DIR [input.pdf ...]" >&2; exit 2; }
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
shift 2
for b in "$old" "$new"; do
  for p in bench_split_job bench_merge_job; do
    [ -x "$b/$p" ] || { echo "no $p in $b" >&2; exit 2; }
  done
done
fixtures=$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/fixtures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The jobs' private work folders go under the run's own folder.
export TMPDIR=$work

inputs=() pages=() skipped=()
while IFS=$'\t' read -r file _ count user _ tags; do
  case $file in '#'*|'') continue ;; esac
  case ",$tags," in *,refused,*) continue ;; esac
  if [ "$user" != "-" ]; then skipped+=("$file"); continue; fi
  inputs+=("$fixtures/$file") pages+=("$count")
done < "$fixtures/manifest.tsv"
for f in "$@"; do
  inputs+=("$(cd "$(dirname "$f")" && pwd)/$(basename "$f")")
  pages+=("$(qpdf --show-npages "$f" 2>/dev/null || echo -)")
done

# The jobs of one input are run, then compared together: few processes
# besides the bench programs themselves, which matters on a busy machine.
jobs=0 compared=0 differing=0 texts=0 labels=()
run_side() {  # run_side SIDE BENCH_DIR N PROGRAM ARGS...: one build's run of job N in SIDE/N
  local side=$1 dir=$2 n=$3 program=$4; shift 4
  (cd "$work/$side/$n" && { "$dir/$program" "$@" && status=0 || status=$?; echo "exit $status"; }) \
    > "$work/$side/$n.log" 2>&1
}
job() {  # job LABEL PROGRAM ARGS...: the job with both builds at once
  local label=$1 program=$2 n=${#labels[@]}; shift 2
  labels+=("$label")
  run_side old "$old" "$n" "$program" "$@" &
  run_side new "$new" "$n" "$program" "$@"
  wait
}

# Each line that a job printed (less times and memory), led by the job's
# number and a tab; and each output as its path, a tab and its digest.
summarize() {
  local side=$1
  (cd "$work/$side" && awk '
    FNR == 1 && /^parts / { $0 = $1 " " $2 }
    FNR == 1 && /^entries / { match($0, / output -?[0-9]+ bytes/); $0 = $1 " " $2 substr($0, RSTART, RLENGTH) }
    { job = FILENAME; sub(/\.log$/, "", job); print job "\t" $0 }' $(printf '%s.log ' "${!labels[@]}")) > "$work/$side.results"
  (cd "$work/$side" && find . -type f -path './*/out/*' -print0 | xargs -0r sha256sum) |
    sed 's/^\([0-9a-f]*\)  \.\/\(.*\)$/\2\t\1/' | LC_ALL=C sort > "$work/$side.sums"
}

compare() {
  summarize old
  summarize new
  jobs=$((jobs + ${#labels[@]}))
  printf '%s\n' "${labels[@]}" > "$work/labels"
  # The lines that differ, under their job's name.
  { diff "$work/old.results" "$work/new.results" || true; } | awk -F '\t' '
    NR == FNR { label[NR - 1] = $0; next }
    /^[<>] / {
      n = substr($1, 3)
      if (!(n in seen)) { seen[n] = 1; jobs++; print "result differs: " label[n] }
      print "  " (substr($1, 1, 1) == "<" ? "old: " : "new: ") $2
    }
    END { print jobs + 0 > "/dev/stderr" }' "$work/labels" - 2> "$work/texts"
  texts=$((texts + $(< "$work/texts")))
  # Outputs by path; one that only one build wrote differs too. A job's
  # differing outputs are counted and the first few named.
  local both
  both=$(LC_ALL=C join -t $'\t' -a 1 -a 2 -e missing -o 0,1.2,2.2 "$work/old.sums" "$work/new.sums")
  if [ -n "$both" ]; then
    compared=$((compared + $(wc -l <<<"$both")))
    differing=$((differing + $(awk -F '\t' '$2 != $3' <<<"$both" | wc -l)))
    awk -F '\t' '
      NR == FNR { label[NR - 1] = $0; next }
      {
        n = $1; sub(/\/.*/, "", n); name = $1; sub(/^[^\/]*\/out\//, "", name)
        total[n]++
        if ($2 == $3) next
        if ($2 == "missing") name = name " (only the new build wrote it)"
        if ($3 == "missing") name = name " (only the old build wrote it)"
        if (++count[n] <= 3) names[n] = names[n] (count[n] > 1 ? ", " : "") name
      }
      END {
        for (n = 0; n in label; n++)
          if (count[n]) printf("output differs: %s: %d of %d (%s%s)\n", label[n], count[n], total[n], names[n],
                               count[n] > 3 ? ", ..." : "")
      }' "$work/labels" - <<<"$both"
  fi
  rm -rf "$work/old" "$work/new"
  labels=()
}

start=$SECONDS
for i in "${!inputs[@]}"; do
  f=${inputs[$i]} n=${pages[$i]} name=$(basename "${inputs[$i]}")
  next=${inputs[$(((i + 1) % ${#inputs[@]}))]}
  mkdir -p "$work"/{old,new}/{0..7}/out
  job "$name split -p 1" bench_split_job -p 1 -o out/part.pdf "$f"
  job "$name split -p 3" bench_split_job -p 3 -o out/part.pdf "$f"
  job "$name split -e" bench_split_job -e -o out/part.pdf "$f"
  job "$name split -d" bench_split_job -d -o out/part.pdf "$f"
  kib=$(($(stat -c %s "$f") / 3072 + 1))
  job "$name split -s $kib" bench_split_job -s "$kib" -o out/part.pdf "$f"
  job "$name merge whole" bench_merge_job -o out/merged.pdf "$f"
  job "$name merge with $(basename "$next")" bench_merge_job -o out/merged.pdf "$f" "$next"
  if [[ $n =~ ^[0-9]+$ ]] && [ "$n" -ge 2 ]; then
    job "$name merge 2-$n" bench_merge_job -o out/merged.pdf -R "2-$n" "$f"
  fi
  compare
done

[ ${#skipped[@]} -eq 0 ] || echo "left out (a user password, which the bench programs cannot give): ${skipped[*]}"
echo "inputs ${#inputs[@]}, jobs $jobs, outputs compared $compared, outputs differing $differing," \
     "result texts differing $texts, $((SECONDS - start)) s"
[ "$differing" -eq 0 ] && [ "$texts" -eq 0 ]
